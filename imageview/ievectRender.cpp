// The rendering pass of vector objects: the choice between straight drawing and the alpha work
// bitmap, the geometric kinds with their line ends, bitmaps and grips.
#include "imageview/ievectRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageproc/vuridarprocBlur.h"

namespace {

// Kinds with only two meaningful end points; DrawObjectGrips gives these just the two end grips
// instead of the eight box grips.
bool IsLineLike(TIEVKind kind) {
    return kind == ievkLINE || kind == ievkRULER || kind == ievkLINELABEL;
}

// Splits the ColorToRGB value into its three bytes, highest byte first, in the field order of
// TRGB; HighlightRect then applies them per channel to 24-bit scanlines.
TRGB ToRGB(TColor colour) {
    uint32_t value = uint32_t(ColorToRGB(colour));
    return TRGB{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Normalises two corners into a box with Left <= Right and Top <= Bottom; for example (10,5,2,8)
// gives {2,5,10,8}.
TRect Ordered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

// Grows an inclusive box to contain the point. Starting from IEVEmptyDrawnBox, the first call
// collapses the box onto that point, because every coordinate beats the sentinel.
void IEVWiden(TRect& box, int32_t x, int32_t y) {
    box.Left = std::min(box.Left, x);
    box.Top = std::min(box.Top, y);
    box.Right = std::max(box.Right, x);
    box.Bottom = std::max(box.Bottom, y);
}

// The ratio between the record's X1..X2 / Y1..Y2 extent and the extent of PointFrame, which holds
// the polyline points. For example, a frame from 0 to 100 and X1=10, X2=60 give scaleX 0.5. A
// frame with zero width or height gives scale 1, which avoids a division by zero.
void IEVGetPolylineScale(const TIEVObjectRec& r, double& scaleX, double& scaleY) {
    const TRect& frame = r.PointFrame;
    scaleX = frame.Right != frame.Left ? double(r.X2 - r.X1) / (frame.Right - frame.Left) : 1;
    scaleY = frame.Bottom != frame.Top ? double(r.Y2 - r.Y1) / (frame.Bottom - frame.Top) : 1;
}

// Moves a point relative to the frame origin, scales it and offsets it by X1,Y1. With the example
// scale 0.5 and X1=10, the point X=40 maps to 20+10=30. std::nearbyint rounds under the current
// rounding mode.
TPoint IEVPolylinePoint(const TIEVObjectRec& r, const TPoint& point, double scaleX, double scaleY) {
    return TPoint{int32_t(std::nearbyint((point.X - r.PointFrame.Left) * scaleX)) + r.X1,
                  int32_t(std::nearbyint((point.Y - r.PointFrame.Top) * scaleY)) + r.Y1};
}

// An inverted box, so that the first IEVWiden replaces every side. If nothing widens it, Left
// stays greater than Right.
TRect IEVEmptyDrawnBox() { return TRect{2000000000, 2000000000, -2000000000, -2000000000}; }

// Default pen and brush for the grips that DrawGrip draws when no grip image is set.
TIEVectRenderer::TIEVectRenderer(TIEVectObjectStore& store, TIEVectGeometry& geometry)
    : store_(store), geometry_(geometry) {
    gripPen_.SetColor(clBlack);
    gripPen_.SetStyle(TPenStyle::psSolid);
    gripPen_.SetMode(TPenMode::pmCopy);
    gripPen_.SetWidth(1);
    gripBrush_.SetColor(TColor(0xBAFFFF));
    gripBrush_.SetStyle(TBrushStyle::bsSolid);
}

TIEVectRenderer::~TIEVectRenderer() = default;

// ---------------------------------------------------------------------------------------------
// Mapping

int32_t TIEVectRenderer::GetObjPenWidth(const TIEVObjectRec& record, TMapped& m) {
    // For bitmaps, X2/Y2 move to one before the mapped start of the next source pixel, so a zoomed
    // last pixel is covered in full. For example, at zoom 4, X2=9 maps to 36 and X2b to 40, so X2
    // becomes 39.
    if (record.Kind == ievkBITMAP) {
        // A zoomed bitmap fills its last pixel completely.
        if (m.ZY != 1) m.Y2 = m.Y2b - 1;
        if (m.ZX != 1) m.X2 = m.X2b - 1;
    }
    // With zooming, the width is scaled by the smaller of the two zooms, kept at least 1 and
    // rounded up. For example, width 3 with ZX 0.5 and ZY 2 gives 1.5, which becomes 2.
    if (!ZoomObjectsWidth) return record.PenWidth;
    return int32_t(std::ceil(std::max(std::min(m.ZX, m.ZY) * record.PenWidth, 1.0)));
}

// Maps the record's corners to client coordinates, multiplied by s so that they land in a work
// bitmap s times larger. The zoom factors get the same factor, so pen widths and line ends scale
// along.
TIEVectRenderer::TMapped TIEVectRenderer::MapObject(const TIEVObjectRec& record, int32_t s) {
    TMapped m;
    m.ZX = geometry_.HorzScale();
    m.ZY = geometry_.VertScale();
    if (s > 1) m.ZX *= s, m.ZY *= s;
    // The product is formed in 64 bits and then narrowed to 32 bits.
    auto mapX = [&](int32_t v) { return int32_t(int64_t(geometry_.BitmapToClientX(v)) * s); };
    auto mapY = [&](int32_t v) { return int32_t(int64_t(geometry_.BitmapToClientY(v)) * s); };
    m.X1 = mapX(record.X1), m.Y1 = mapY(record.Y1), m.X2 = mapX(record.X2), m.Y2 = mapY(record.Y2);
    // X2b and Y2b are the mapped positions of the pixel after X2/Y2. GetObjPenWidth uses them for
    // bitmaps.
    m.X2b = mapX(record.X2 + 1), m.Y2b = mapY(record.Y2 + 1);
    m.PenWidth = GetObjPenWidth(record, m);
    return m;
}

// The displayed area is scaled by s, so it is compared in the same coordinates as the mapped
// object.
bool TIEVectRenderer::MeetsDisplay(const TMapped& m, int32_t s) {
    TRect area = geometry_.DisplayedImageArea();
    area = TRect{area.Left * s, area.Top * s, area.Right * s, area.Bottom * s};
    TRect box = Ordered(m.X1, m.Y1, m.X2, m.Y2);
    // Inclusive boxes: a line along an edge still meets the area.
    return box.Left <= area.Right && box.Right >= area.Left && box.Top <= area.Bottom && box.Bottom >= area.Top;
}

// ---------------------------------------------------------------------------------------------
// The pass

void TIEVectRenderer::DrawObjectsToBackBuffer(TBitmap& target, bool editPolyline) {
    // The count is reset here, and DrawKind increments it once per object it actually draws.
    DrawnObjectCount = 0;
    DrawObjectsToBitmap(IEV_ALL_OBJECTS, ObjAntialias, target);
    // Grips come after the objects so they sit on top. The polyline point grips read the
    // ScreenPoints that DrawKind has just refreshed, so they must follow the object pass.
    DrawSelectionGrips(target.Canvas());
    if (editPolyline) DrawPolylinePointGrips(target.Canvas());
}

void TIEVectRenderer::EnsureWorkBitmaps(int32_t width, int32_t height) {
    // The work bitmap and the coverage bitmap are reallocated together, only when the size
    // changes, so both always have the same dimensions.
    if (!work_ || work_->GetWidth() != width || work_->GetHeight() != height) {
        work_ = std::make_unique<TIEBitmap>();
        work_->SetLocation(ieTBitmap);
        work_->Allocate(width, height, ie24RGB);
        coverage_ = std::make_unique<TBitmap>();
        coverage_->SetPixelFormat(TPixelFormat::pf24bit);
        coverage_->SetSize(width, height);
    }
}

// Objects are drawn in store order, so later objects cover earlier ones. A single handle draws
// just that object.
void TIEVectRenderer::DrawObjectsToBitmap(hobj objects, bool antiAlias, TBitmap& target) {
    if (DrawingDisabled) return;
    std::vector<hobj> handles;
    if (objects == IEV_ALL_OBJECTS)
        handles = store_.ObjectList();
    else
        handles.push_back(objects);
    // Supersampling needs the option, at least one handle, and no active GDI+. The factor is 2
    // only when antiAlias is also requested; otherwise supersampled objects still go through the
    // work bitmap, at s = 1.
    bool supersampled = SupersampledRendering && !handles.empty() && !IEGDIPlusActive();
    int32_t s = supersampled && antiAlias ? 2 : 1;
    for (hobj handle : handles) {
        TIEVObjectRec* found = store_.GetObjRecord(handle);
        // Handles without a record are skipped.
        if (!found) continue;
        TIEVObjectRec& record = *found;
        // An object can be drawn straight onto the target when FastDrawing is set, or when it has
        // no enabled shadow, is no highlighter, and is either opaque or not text/memo. Translucent
        // text and memos, shadows and highlighters need the alpha work bitmap.
        bool plain = FastDrawing ||
                     ((!record.Shadow || !record.Shadow->Enabled) && !record.Highlighter &&
                      (record.Transparency == 255 || (record.Kind != ievkTEXT && record.Kind != ievkMEMO)));
        if (!supersampled && plain)
            DrawObject(record, handle, false, 1, nullptr, target);
        else
            DrawThroughWorkBitmap(record, handle, supersampled ? s : 1, target);
    }
}

// Draws the object into the work bitmap, its coverage into the work bitmap's alpha channel, adds
// the shadow, and blends the covered rectangle onto the target (scaled down by s).
void TIEVectRenderer::DrawThroughWorkBitmap(TIEVObjectRec& record, hobj handle, int32_t s, TBitmap& target) {
    // The work bitmaps are s times the target size. An empty target draws nothing.
    int32_t width = target.Width() * s, height = target.Height() * s;
    if (width <= 0 || height <= 0) return;
    EnsureWorkBitmaps(width, height);
    TBitmap& workBitmap = *work_->GetVclBitmap();
    TCanvas& workCanvas = workBitmap.Canvas();
    workCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // Pixels the object leaves untouched hold the pen colour, not what the previous object left
    // behind.
    workCanvas.Brush().SetColor(record.PenColor);
    workCanvas.FillRect(TRect{0, 0, width, height});
    // A highlighter ANDs onto what lies beneath it, so the target area under the object is first
    // copied into the work bitmap, scaled up by s. The box reaches s further so that the last
    // source pixel's block is included. With s=2, X1=20 and X2=40 give the box 20..42 and the
    // source 10..21.
    if (record.Highlighter) {
        TMapped m = MapObject(record, s);
        TRect box = Ordered(m.X1, m.Y1, m.X2 + s, m.Y2 + s);
        TRect source{box.Left / s, box.Top / s, box.Right / s, box.Bottom / s};
        workCanvas.SetCopyMode(cmSrcCopy);
        workCanvas.CopyRect(box, target.Canvas(), source);
    }
    // The colour pass. False means the object is disabled, hidden or off the display, and nothing
    // is blended.
    if (!DrawObject(record, handle, false, s, work_.get(), workBitmap)) return;

    TIEBitmap& alpha = *work_->GetAlphaChannel();
    // Alpha starts fully transparent, so only what the passes below cover shows after blending.
    alpha.Fill(0);
    if (record.Kind == ievkBITMAP && store_.GetSharedBitmap(record.BitmapIndex)) {
        // The stretch copies the bitmap's own alpha into the work bitmap's.
        DrawObject(record, handle, false, s, work_.get(), workBitmap);
    } else {
        // Coverage: the object drawn once more in the gray of its transparency, on black.
        TCanvas& coverageCanvas = coverage_->Canvas();
        coverageCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
        coverageCanvas.Brush().SetColor(clBlack);
        coverageCanvas.FillRect(TRect{0, 0, width, height});
        // All four colours are swapped for a gray whose level is the transparency, and they are
        // restored afterwards. Transparency 128, for example, yields 128 where the object fully
        // covers the pixel and less on anti-aliased edges. In this pass DrawObject sets pen and
        // brush transparency to 255, so the gray alone carries the level.
        TColor saved[4] = {record.PenColor, record.BrushColor, record.LabelBrushColor, record.MemoBorderColor};
        int32_t level = std::clamp(record.Transparency, 0, 255);
        TColor gray = TColor(level | level << 8 | level << 16);
        record.PenColor = record.BrushColor = record.LabelBrushColor = record.MemoBorderColor = gray;
        DrawObject(record, handle, true, s, nullptr, *coverage_);
        record.PenColor = saved[0], record.BrushColor = saved[1], record.LabelBrushColor = saved[2];
        record.MemoBorderColor = saved[3];
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = coverage_->ScanLine(y);
            uint8_t* alphaRow = alpha.GetScanline(y);
            // The coverage is gray on black, so all three bytes of a 24-bit pixel agree. The byte
            // at offset 2 becomes the alpha value.
            for (int32_t x = 0; x < width; ++x) alphaRow[x] = row[x * 3 + 2];
        }
    }

    // DrawnBox, filled during DrawObject in work-bitmap coordinates, grows by the pen width for
    // strokes that reach past the corners. It is then clamped to the bitmap and normalised.
    TRect rect = record.DrawnBox;
    int32_t pen = record.DrawnPenWidth;
    rect = Ordered(std::clamp(rect.Left - pen, 0, width - 1), std::clamp(rect.Top - pen, 0, height - 1),
                   std::clamp(rect.Right + pen, 0, width - 1), std::clamp(rect.Bottom + pen, 0, height - 1));
    if (s > 1) rect = TRect{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
    // An empty rectangle blends nothing.
    if (rect.Right < rect.Left || rect.Bottom < rect.Top) return;
    if (record.Shadow && record.Shadow->Enabled && !FastDrawing) {
        const TIEVSoftShadow& shadow = *record.Shadow;
        // The radius and offsets are scaled by s, because the work bitmap is s times larger. The
        // returned size widens the blended rectangle: by size on the left and top, and by twice
        // that on the right and bottom, within the bitmap.
        int32_t size = AddSoftShadowRect(*work_, shadow.Radius * s, shadow.OffsetX * s, shadow.OffsetY * s,
                                         shadow.Intensity, shadow.ShadowColor, rect.Left, rect.Top, rect.Right,
                                         rect.Bottom);
        rect.Right = std::min(width - 1, rect.Right + 2 * size);
        rect.Bottom = std::min(height - 1, rect.Bottom + 2 * size);
        rect.Left = std::max(0, rect.Left - size);
        rect.Top = std::max(0, rect.Top - size);
    }
    // The alpha channel is marked as not full, so the render uses it per pixel.
    alpha.SetFull(false);
    int32_t w = rect.Right - rect.Left + 1, h = rect.Bottom - rect.Top + 1;
    // The full-size source rectangle is blended into the target rectangle divided by s, with a
    // triangle filter when downscaling. For example, s=2 with a rectangle 10..49 gives width 40,
    // drawn at x 5 with width 20.
    work_->RenderToTBitmap(target, rect.Left / s, rect.Top / s, w / s, h / s, rect.Left, rect.Top, w, h, 255,
                           s > 1 ? rfTriangle : rfNone, 0);
}

// Sets up the canvas from the record, resets DrawnBox and DrawnPenWidth, and returns true once the
// object was visible and met the display. A highlighter's record pen width is set to 1 and stays
// so.
bool TIEVectRenderer::DrawObject(TIEVObjectRec& record, hobj handle, bool alphaPass, int32_t s, TIEBitmap* workTarget,
                                 TBitmap& target) {
    if (DrawingDisabled) return false;
    if (record.Highlighter) record.PenWidth = 1;
    TMapped m = MapObject(record, s);
    TIECanvas canvas(target.Canvas(), ObjAntialias && !FastDrawing, !alphaPass);
    canvas.Pen().SetStyle(record.PenStyle);
    canvas.Pen().SetWidth(float(m.PenWidth));
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Pen().SetColor(record.PenColor);
    // In the alpha pass the pen and brush stay opaque, because the coverage level is already in
    // the gray colour.
    canvas.Pen().SetTransparency(alphaPass ? 255 : record.Transparency);
    canvas.Brush().SetTransparency(alphaPass ? 255 : record.Transparency);
    record.DrawnBox = IEVEmptyDrawnBox();
    record.DrawnPenWidth = m.PenWidth;
    // A hidden or off-screen object keeps the empty DrawnBox and returns false.
    if (!(record.Flags & ievfVisible) || !MeetsDisplay(m, s)) return false;
    TRect mappedBox{m.X1, m.Y1, m.X2, m.Y2};
    bool handled = false;
    // The handler can set handled to replace the built-in drawing. The corners still enter
    // DrawnBox either way.
    if (OnBeforeDrawObject) OnBeforeDrawObject(Sender, handle, target, mappedBox, alphaPass, handled);
    IEVWiden(record.DrawnBox, m.X1, m.Y1);
    IEVWiden(record.DrawnBox, m.X2, m.Y2);
    if (!handled) DrawKind(record, handle, canvas, m, alphaPass, s, workTarget, target);
    if (OnAfterDrawObject) {
        OnAfterDrawObject(Sender, handle, target, mappedBox, alphaPass, handled);
        IEVWiden(record.DrawnBox, m.X1, m.Y1);
        IEVWiden(record.DrawnBox, m.X2, m.Y2);
    }
    return true;
}

// Draws the record by its kind into the canvas, widening DrawnBox. Each branch increments
// DrawnObjectCount except the polyline with a degenerate frame or no points, and unknown kinds.
void TIEVectRenderer::DrawKind(TIEVObjectRec& r, hobj handle, TIECanvas& canvas, TMapped& m, bool alphaPass, int32_t s,
                               TIEBitmap* workTarget, TBitmap& target) {
    auto widen = [&] {
        IEVWiden(r.DrawnBox, m.X1, m.Y1);
        IEVWiden(r.DrawnBox, m.X2, m.Y2);
    };
    canvas.Brush().SetColor(r.BrushColor);
    canvas.Brush().SetStyle(r.BrushStyle);
    switch (r.Kind) {
    case ievkLINE:
    case ievkLINELABEL:
        ++DrawnObjectCount;
        canvas.DrawLine(m.X1, m.Y1, m.X2, m.Y2);
        widen();
        // The brush is set again before the line ends, which are filled polygons.
        canvas.Brush().SetColor(r.BrushColor);
        canvas.Brush().SetStyle(r.BrushStyle);
        // The begin end points from X1,Y1 toward X2,Y2, and the end end the reverse way. The width
        // is scaled by ZX and the length by ZY, then truncated.
        DrawLineEnd(canvas, r, r.BeginShape, m.X1, m.Y1, m.X2, m.Y2, int32_t(r.ShapeWidth * m.ZX),
                    int32_t(r.ShapeLength * m.ZY));
        DrawLineEnd(canvas, r, r.EndShape, m.X2, m.Y2, m.X1, m.Y1, int32_t(r.ShapeWidth * m.ZX),
                    int32_t(r.ShapeLength * m.ZY));
        if (r.Kind == ievkLINELABEL) DrawLineLabel(canvas, r, m, s);
        break;
    case ievkBOX:
        ++DrawnObjectCount;
        widen();
        // In the alpha pass BrushColor holds the coverage gray, so HighlightRect writes that
        // level. Otherwise it ANDs the colour into the pixels.
        if (r.Highlighter)
            HighlightRect(target, m.X1, m.Y1, m.X2, m.Y2, ToRGB(r.BrushColor), alphaPass);
        else
            canvas.Rectangle(m.X1, m.Y1, m.X2 + 1, m.Y2 + 1);
        break;
    case ievkELLIPSE:
        ++DrawnObjectCount;
        widen();
        canvas.Ellipse(m.X1, m.Y1, m.X2 + 1, m.Y2 + 1);
        break;
    case ievkARC: {
        ++DrawnObjectCount;
        // Start and end points lie on the ellipse at the angles ArcStart and ArcEnd, in radians.
        // For a box from 0 to 100 and ArcStart 0, rx = 50 and sx = 0 + int(50 + 50) = 100, at the
        // vertical middle.
        double rx = (m.X2 - m.X1) / 2.0, ry = (m.Y2 - m.Y1) / 2.0;
        int32_t sx = m.X1 + int32_t(rx + std::cos(r.ArcStart) * rx), sy = m.Y1 + int32_t(ry + std::sin(r.ArcStart) * ry);
        int32_t ex = m.X1 + int32_t(rx + std::cos(r.ArcEnd) * rx), ey = m.Y1 + int32_t(ry + std::sin(r.ArcEnd) * ry);
        canvas.Arc(m.X1, m.Y1, m.X2 + 1, m.Y2 + 1, sx, sy, ex, ey);
        widen();
        break;
    }
    case ievkBITMAP:
        ++DrawnObjectCount;
        widen();
        DrawObjBitmap(target, r, canvas, workTarget, TRect{m.X1, m.Y1, m.X2, m.Y2});
        break;
    case ievkTEXT:
    case ievkMEMO:
        ++DrawnObjectCount;
        widen();
        // A memo bitmap lies under the text and is drawn only in the colour pass. A memo whose
        // handle is EditedObject is not drawn.
        if (r.MemoHasBitmap && !alphaPass) DrawObjBitmap(target, r, canvas, workTarget, TRect{m.X1, m.Y1, m.X2, m.Y2});
        if (r.Kind == ievkTEXT)
            DrawText(canvas, r, handle, m);
        else if (handle != EditedObject)
            DrawMemo(canvas, r, m, alphaPass, s);
        break;
    case ievkRULER: {
        ++DrawnObjectCount;
        double ux = 1, uy = 1;
        // The length is taken in record coordinates, each axis scaled by its unit factor. For
        // example, dx 30 and dy 40 with both factors 1 give 50.
        IEComputeUnitScale(ux, uy, r.RulerUnit, DpiX, DpiY, Scale);
        double length = std::hypot(std::abs(r.X2 - r.X1) * ux, std::abs(r.Y2 - r.Y1) * uy);
        DrawRuler(canvas, r, m.X1, m.Y1, m.X2, m.Y2, m.ZX, m.ZY, m.PenWidth, r.PenColor, r.RulerUnit, length);
        break;
    }
    case ievkPOLYLINE: {
        const TRect& frame = r.PointFrame;
        // A frame that is a single point, or no points, draws nothing and is not counted.
        if ((frame.Left == frame.Right && frame.Top == frame.Bottom) || r.Points.empty()) break;
        ++DrawnObjectCount;
        double sx = 1, sy = 1;
        IEVGetPolylineScale(r, sx, sy);
        // ScreenPoints keeps the mapped points for DrawPolylinePointGrips. Each point goes through
        // the frame scale to record coordinates, then to client coordinates, times s.
        r.ScreenPoints.resize(r.Points.size());
        for (size_t i = 0; i < r.Points.size(); ++i) {
            TPoint b = IEVPolylinePoint(r, r.Points[i], sx, sy);
            r.ScreenPoints[i] = TPoint{int32_t(int64_t(geometry_.BitmapToClientX(b.X)) * s),
                                       int32_t(int64_t(geometry_.BitmapToClientY(b.Y)) * s)};
        }
        // The count argument is the last index, the same convention as the Polygon and Polyline
        // calls in DrawLineEnd and DrawGrip.
        int32_t high = int32_t(r.ScreenPoints.size()) - 1;
        if (r.Closed)
            canvas.Polygon(r.ScreenPoints.data(), high);
        else
            canvas.Polyline(r.ScreenPoints.data(), high);
        // Stored back at client scale, because the grips are drawn with s = 1.
        if (s != 1)
            for (TPoint& point : r.ScreenPoints) point = TPoint{point.X / s, point.Y / s};
        widen();
        break;
    }
    case ievkANGLE:
        ++DrawnObjectCount;
        // The angle widens nothing here, so DrawnBox holds only the corners added in DrawObject.
        DrawAngle(canvas, r, m.ZX, m.ZY, s, m.PenWidth, r.PenColor);
        break;
    case ievkPLUGIN:
        ++DrawnObjectCount;
        widen();
        // The plugin draws into a TIEBitmap that wraps the target bitmap.
        if (r.Plugin) {
            TIEBitmap wrapper;
            wrapper.EncapsulateTBitmap(&target, false);
            r.Plugin->Draw(wrapper, TRect{m.X1, m.Y1, m.X2, m.Y2}, m.ZX, m.ZY, alphaPass);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Line ends, highlighter, bitmaps

void TIEVectRenderer::DrawLineEnd(TIECanvas& canvas, TIEVObjectRec& record, int32_t shape, int32_t ex, int32_t ey,
                                  int32_t ox, int32_t oy, int32_t width, int32_t length) {
    // Shapes above ieesARROW are ignored. Every accepted shape other than ieesTRIANGLE takes the
    // arrow branch.
    if (shape == ieesNONE || shape > ieesARROW) return;
    // Unit vector from the end toward the other point, and across the line.
    double dx = ox - ex, dy = oy - ey;
    double distance = std::hypot(dx, dy);
    double ux = 1, uy = 0;
    // A zero-length line falls back to the +x direction.
    if (distance > 0) ux = dx / distance, uy = dy / distance;
    double px = -uy, py = ux;
    double half = width / 2.0;
    TPoint points[3];
    // The triangle's base lies across the end point, with its apex length toward the other point.
    // The arrow's tip is at the end, with its base length back. For end (0,0), other (10,0), width
    // 4 and length 6, the triangle is (0,2), (0,-2), (6,0), and the arrow is (0,0), (6,2), (6,-2).
    if (shape == ieesTRIANGLE) {
        points[0] = TPoint{int32_t(std::lround(ex + px * half)), int32_t(std::lround(ey + py * half))};
        points[1] = TPoint{int32_t(std::lround(ex - px * half)), int32_t(std::lround(ey - py * half))};
        points[2] = TPoint{int32_t(std::lround(ex + ux * length)), int32_t(std::lround(ey + uy * length))};
    } else {
        double bx = ex + ux * length, by = ey + uy * length;
        points[0] = TPoint{ex, ey};
        points[1] = TPoint{int32_t(std::lround(bx + px * half)), int32_t(std::lround(by + py * half))};
        points[2] = TPoint{int32_t(std::lround(bx - px * half)), int32_t(std::lround(by - py * half))};
    }
    canvas.Polygon(points, 2);
    // The head's points enter DrawnBox, so the work-bitmap blend covers heads that reach past the
    // corners.
    for (const TPoint& point : points) IEVWiden(record.DrawnBox, point.X, point.Y);
}

// Works on 24-bit scanlines within an inclusive, clamped box. The colour pass ANDs each channel,
// which only darkens, like a marker. The alpha pass writes colour.r into all three bytes.
void TIEVectRenderer::HighlightRect(TBitmap& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB colour,
                                    bool alpha) {
    int32_t width = target.Width(), height = target.Height();
    if (width <= 0 || height <= 0) return;
    TRect box = Ordered(std::clamp(x1, 0, width - 1), std::clamp(y1, 0, height - 1), std::clamp(x2, 0, width - 1),
                        std::clamp(y2, 0, height - 1));
    for (int32_t y = box.Top; y <= box.Bottom; ++y) {
        uint8_t* row = target.ScanLine(y);
        for (int32_t x = box.Left; x <= box.Right; ++x) {
            uint8_t* pixel = row + x * 3;
            if (alpha) {
                pixel[0] = pixel[1] = pixel[2] = colour.r;
            } else {
                pixel[0] &= colour.b;
                pixel[1] &= colour.g;
                pixel[2] &= colour.r;
            }
        }
    }
}

void TIEVectRenderer::DrawObjBitmap(TBitmap& target, TIEVObjectRec& record, TIECanvas& canvas, TIEBitmap* workTarget,
                                    TRect box) {
    TIEBitmap* bitmap = store_.GetSharedBitmap(record.BitmapIndex);
    // A missing or empty picture draws a crossed outline instead.
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) {
        // No picture: a crossed rectangle.
        canvas.DrawLine(box.Left, box.Top, box.Right, box.Bottom);
        canvas.DrawLine(box.Right, box.Top, box.Left, box.Bottom);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Rectangle(box.Left, box.Top, box.Right + 1, box.Bottom + 1);
        return;
    }
    box = Ordered(box.Left, box.Top, box.Right, box.Bottom);
    // While Dragging, no resample filter is used.
    TResampleFilter filter = Dragging ? rfNone : BitmapResampleFilter;
    int32_t w = box.Right - box.Left + 1, h = box.Bottom - box.Top + 1;
    // With a work bitmap, the stretch goes into the TIEBitmap, which carries alpha. Otherwise the
    // picture is blended straight onto the target with the record's transparency.
    if (workTarget)
        bitmap->StretchRectTo(*workTarget, box.Left, box.Top, w, h, 0, 0, bitmap->GetWidth(), bitmap->GetHeight(),
                              filter, uint8_t(std::clamp(record.Transparency, 0, 255)));
    else
        bitmap->RenderToTBitmap(target, box.Left, box.Top, w, h, 0, 0, bitmap->GetWidth(), bitmap->GetHeight(),
                                uint8_t(std::clamp(record.Transparency, 0, 255)), filter, 0);
    if (record.BitmapBorder) {
        // Pen-width one-pixel rectangles from the edge inward.
        TCanvas& plain = target.Canvas();
        plain.Brush().SetStyle(TBrushStyle::bsClear);
        plain.Pen().SetStyle(TPenStyle::psSolid);
        plain.Pen().SetWidth(1);
        plain.Pen().SetColor(record.PenColor);
        plain.Pen().SetMode(TPenMode::pmCopy);
        // Rings stop before they would cross the middle. For example, w=10, h=6 and PenWidth 5
        // give rings 0 to 2.
        for (int32_t i = 0; i < record.PenWidth && i * 2 < std::min(w, h); ++i) {
            plain.Rectangle(box.Left + i, box.Top + i, box.Right + 1 - i, box.Bottom + 1 - i);
            // Ring pixels are made fully opaque in the work alpha, so the border shows whatever
            // the coverage says. Each write is bounds-checked against the alpha size.
            if (workTarget && workTarget->HasAlphaChannel()) {
                TIEBitmap& alpha = *workTarget->GetAlphaChannel();
                for (int32_t x = box.Left + i; x <= box.Right - i; ++x)
                    for (int32_t y : {box.Top + i, box.Bottom - i})
                        if (x >= 0 && y >= 0 && x < alpha.GetWidth() && y < alpha.GetHeight()) alpha.GetScanline(y)[x] = 255;
                for (int32_t y = box.Top + i; y <= box.Bottom - i; ++y)
                    for (int32_t x : {box.Left + i, box.Right - i})
                        if (x >= 0 && y >= 0 && x < alpha.GetWidth() && y < alpha.GetHeight()) alpha.GetScanline(y)[x] = 255;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Grips

void TIEVectRenderer::DrawGrip(TIECanvas& canvas, int32_t kind, int32_t x, int32_t y) {
    if (gripImage_.Graphic() && !gripImage_.Graphic()->Empty()) {
        int32_t width = gripImage_.Width(), height = gripImage_.Height();
        GripSize = std::max(width, height) / 2;
        canvas.Canvas().Draw(x - width / 2, y - height / 2, *gripImage_.Graphic());
        return;
    }
    int32_t g = GripSize;
    canvas.Pen().SetColor(gripPen_.Color());
    canvas.Pen().SetWidth(float(gripPen_.Width()));
    canvas.Pen().SetStyle(gripPen_.Style());
    canvas.Pen().SetMode(gripPen_.Mode());
    canvas.Pen().SetTransparency(180);
    canvas.Brush().SetColor(gripBrush_.Color());
    canvas.Brush().SetStyle(gripBrush_.Style());
    canvas.Brush().SetTransparency(180);
    if (kind == 0) {
        if (GripShape == 1)
            canvas.Ellipse(x - g, y - g, x + g, y + g);
        else
            canvas.Rectangle(x - g, y - g, x + g, y + g);
    } else {
        canvas.Pen().SetWidth(1);
        // The first point is repeated to close the diamond; 4 is the last index.
        TPoint diamond[5] = {TPoint{x, y - g}, TPoint{x + g, y}, TPoint{x, y + g}, TPoint{x - g, y}, TPoint{x, y - g}};
        canvas.Polyline(diamond, 4);
    }
}

// A half-open square: with g=4 and gripX 100, x from 96 to 103 hits.
bool TIEVectRenderer::IsInGrip(int32_t gripX, int32_t gripY, int32_t x, int32_t y) {
    int32_t g = GripSize;
    return x >= gripX - g && x < gripX + g && y >= gripY - g && y < gripY + g;
}

// Grips are computed at screen scale (s = 1), and off-screen objects get none. The centre grip
// depends only on CenterGrip, not on selectability.
void TIEVectRenderer::DrawObjectGrips(TCanvas& plain, TIEVObjectRec& r) {
    TMapped m = MapObject(r, 1);
    if (!MeetsDisplay(m, 1)) return;
    TIECanvas canvas(plain, true, true);
    if (r.Flags & ievfSelectable) {
        // An angle gets a grip at each of its points. Line-like kinds get their two ends, and the
        // others also get the remaining corners and the edge midpoints.
        if (r.Kind == ievkANGLE) {
            for (const TPoint& point : r.AnglePoints)
                DrawGrip(canvas, 0, geometry_.BitmapToClientX(point.X), geometry_.BitmapToClientY(point.Y));
        } else {
            DrawGrip(canvas, 0, m.X1, m.Y1);
            DrawGrip(canvas, 0, m.X2, m.Y2);
            if (!IsLineLike(r.Kind)) {
                DrawGrip(canvas, 0, m.X2, m.Y1);
                DrawGrip(canvas, 0, m.X1, m.Y2);
                DrawGrip(canvas, 0, m.X1, (m.Y1 + m.Y2) / 2);
                DrawGrip(canvas, 0, m.X2, (m.Y1 + m.Y2) / 2);
                DrawGrip(canvas, 0, (m.X1 + m.X2) / 2, m.Y1);
                DrawGrip(canvas, 0, (m.X1 + m.X2) / 2, m.Y2);
            }
        }
    }
    if (CenterGrip) {
        TRect box = Ordered(m.X1, m.Y1, m.X2, m.Y2);
        // For example, a box from 10 to 20 puts the centre grip at 10 + 11/2 = 15.
        DrawGrip(canvas, 1, box.Left + (box.Right - box.Left + 1) / 2, box.Top + (box.Bottom - box.Top + 1) / 2);
    }
}

void TIEVectRenderer::DrawSelectionGrips(TCanvas& canvas) {
    std::vector<hobj> selection = store_.Selection();
    // Selected handles without a record are skipped.
    for (hobj handle : selection)
        if (TIEVObjectRec* record = store_.GetObjRecord(handle)) DrawObjectGrips(canvas, *record);
}

void TIEVectRenderer::DrawPolylinePointGrips(TCanvas& canvas) {
    // Only when exactly one polyline is selected. Its ScreenPoints come from the last draw, so
    // this must run after DrawObjectsToBitmap.
    if (store_.Selection().size() != 1) return;
    TIEVObjectRec* record = store_.GetObjRecord(store_.Selection()[0]);
    if (!record || record->Kind != ievkPOLYLINE) return;
    canvas.Brush().SetColor(TColor(0x0000FF));
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Pen().SetColor(clBlack);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Pen().SetWidth(1);
    for (const TPoint& point : record->ScreenPoints) canvas.Ellipse(point.X - 3, point.Y - 3, point.X + 3, point.Y + 3);
}
