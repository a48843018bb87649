// The drawing canvas of the image library and the on-demand start of the drawing library.
#include "imagecore/iegdiplus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imagecore/ieutils.h"
#include "imagecore/ieutilsGeometry.h"

namespace {

// Library-wide state: loaded or not, the number of users and the start-up token.
bool gLoaded = false;
// Counts start-ups minus shutdowns and never goes below zero. It rises even while the library is
// off or cannot be loaded, so each start-up needs its own shutdown before the last one can unload.
int32_t gReferenceCount = 0;
// The token from GdiplusStartup, handed back to GdiplusShutdown; zero while the library is not
// loaded.
uintptr_t gToken = 0;

constexpr double kDegreesPerRadian = 57.295779513082320877;

// Values outside 0..255 are clamped before they become the alpha byte: 300 gives 255 (opaque) and
// -5 gives 0 (invisible).
uint8_t Alpha(int32_t transparency) { return uint8_t(std::clamp(transparency, 0, 255)); }

// Clear and inside-frame pens have no dash form here and become solid. A clear pen is hidden by
// the zero alpha from GetARGB instead.
GpDashStyle DashStyleOf(TPenStyle style) {
    switch (style) {
        case TPenStyle::psDash: return DashStyleDash;
        case TPenStyle::psDot: return DashStyleDot;
        case TPenStyle::psDashDot: return DashStyleDashDot;
        case TPenStyle::psDashDotDot: return DashStyleDashDotDot;
        case TPenStyle::psSolid:
        case TPenStyle::psClear:
        case TPenStyle::psInsideFrame: return DashStyleSolid;
    }
    // Reached only by values outside the listed cases.
    return DashStyleSolid;
}

// The hatch style of a hatched brush style; -1 for the others.
int HatchStyleOf(TBrushStyle style) {
    switch (style) {
        case TBrushStyle::bsHorizontal: return HatchStyleHorizontal;
        case TBrushStyle::bsVertical: return HatchStyleVertical;
        case TBrushStyle::bsFDiagonal: return HatchStyleForwardDiagonal;
        case TBrushStyle::bsBDiagonal: return HatchStyleBackwardDiagonal;
        case TBrushStyle::bsCross: return HatchStyleCross;
        case TBrushStyle::bsDiagCross: return HatchStyleDiagonalCross;
        case TBrushStyle::bsSolid:
        // Solid and clear brushes are made as solid fills by RecreateGdipBrush, so for them -1
        // only keeps that caller off the hatch path.
        case TBrushStyle::bsClear: return -1;
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The module.

bool IEGDIPlusLoaded() { return gLoaded; }

// Every pen and brush setter checks this first, so clearing IEUseGDIPlus makes them skip the
// library from then on. A canvas already made keeps the mode it chose when it was constructed.
bool IEGDIPlusActive() { return IEUseGDIPlus && gLoaded; }

void IEGDIPlusStartup() {
    // The count rises before any test, so it also counts users while the setting is off or loading
    // fails; IEGDIPlusShutdown lowers it for each of them.
    ++gReferenceCount;
    // Once the library is loaded, later start-ups only count, so GdiplusStartup runs at most once
    // per load.
    if (!IEUseGDIPlus || gLoaded) return;
    if (!GdiPlusModuleAvailable()) return;
    GdiplusStartupInput input;   // version 1, no debug callback, nothing suppressed
    uintptr_t token = 0;
    // A library that loads but does not start is left unloaded, so that nobody calls it.
    if (GdiplusStartup(&token, &input, nullptr) != GpStatus::Ok) return;
    // Token and flag are set only after a successful start, so a failed start leaves both
    // unchanged and a later start-up tries again.
    gToken = token;
    gLoaded = true;
}

void IEGDIPlusShutdown() {
    // More shutdowns than start-ups must not leave the count below zero, where the library would
    // never be unloaded again.
    if (gReferenceCount > 0) --gReferenceCount;
    // Only the call that brings the count to zero unloads. With two start-ups, the first shutdown
    // leaves the library loaded and the second shuts it down.
    if (gLoaded && gReferenceCount == 0) {
        GdiplusShutdown(gToken);
        gToken = 0;
        gLoaded = false;
    }
}

// ---------------------------------------------------------------------------------------------
// The pen.

TIEPen::TIEPen(TPen& pen)
    : pen_(&pen), color_(pen.Color()), width_(float(pen.Width())), style_(pen.Style()), mode_(pen.Mode()) {
    // RecreateGdipPen returns at once while the library is inactive, so such a pen holds no
    // library pen and its setters update only the fields and the framework pen.
    RecreateGdipPen();
}

TIEPen::~TIEPen() {
    if (gdipPen_) GdipDeletePen(gdipPen_);
}

ARGB TIEPen::GetARGB() const {
    // Example: red with transparency 128 gives alpha 128; the same pen with style psClear gives
    // alpha 0, whatever the transparency.
    return IEColorToBGRA(color_, style_ == TPenStyle::psClear ? 0 : Alpha(transparency_));
}

void TIEPen::RecreateGdipPen() {
    if (!IEGDIPlusActive()) return;
    if (gdipPen_) GdipDeletePen(gdipPen_);
    // The pointer is cleared before the new pen is made, so a failed creation leaves it null
    // rather than pointing at the freed pen.
    gdipPen_ = nullptr;
    if (GdipCreatePen1(GetARGB(), width_, UnitPixel, &gdipPen_) != GpStatus::Ok || !gdipPen_) {
        gdipPen_ = nullptr;
        throw Exception("Cannot create TIEPen. GdipCreatePen1 failed.");
    }
    // SetStyle gives the new pen its dash style and sends the colour again, because the style
    // decides the alpha.
    SetStyle(style_);
}

void TIEPen::SetColor(TColor color) {
    color_ = color;
    // The null check covers pens made while the library was inactive: the field still changes, and
    // a later RecreateGdipPen uses the new colour.
    if (IEGDIPlusActive() && gdipPen_) GdipSetPenColor(gdipPen_, GetARGB());
    pen_->SetColor(color);
}

void TIEPen::SetTransparency(int32_t transparency) {
    transparency_ = transparency;
    // The framework pen has no transparency, so only the library pen is told.
    if (IEGDIPlusActive() && gdipPen_) GdipSetPenColor(gdipPen_, GetARGB());
}

void TIEPen::SetWidth(float width) {
    width_ = width;
    if (IEGDIPlusActive() && gdipPen_) GdipSetPenWidth(gdipPen_, width);
    // The framework pen takes an integer width. Non-finite widths become 1; others are truncated
    // toward zero and clamped, so 2.7 gives 2 and 1e9 gives 32767.
    pen_->SetWidth(std::isfinite(width) ? int(std::clamp(std::trunc(width), -32767.0f, 32767.0f)) : 1);
}

void TIEPen::SetStyle(TPenStyle style) {
    style_ = style;
    if (IEGDIPlusActive() && gdipPen_) {
        // The colour is sent again because the alpha follows the style: switching to psClear sets
        // alpha 0, and switching back restores the transparency.
        GdipSetPenColor(gdipPen_, GetARGB());
        GdipSetPenDashStyle(gdipPen_, DashStyleOf(style));
    }
    pen_->SetStyle(style);
}

void TIEPen::SetMode(TPenMode mode) {
    mode_ = mode;
    // The mode goes to the framework pen only; the library pen is left unchanged.
    pen_->SetMode(mode);
}

// ---------------------------------------------------------------------------------------------
// The brush.

TIEBrush::TIEBrush(TBrush& brush) : brush_(&brush), color_(brush.Color()), style_(brush.Style()) {
    // Unlike the pen, the brush checks here, because RecreateGdipBrush itself does not test
    // whether the library is active.
    if (IEGDIPlusActive()) RecreateGdipBrush();
}

TIEBrush::~TIEBrush() {
    if (gdipBrush_) GdipDeleteBrush(gdipBrush_);
}

ARGB TIEBrush::GetARGB() const {
    return IEColorToBGRA(color_, style_ == TBrushStyle::bsClear ? 0 : Alpha(transparency_));
}

void TIEBrush::RecreateGdipBrush() {
    if (gdipBrush_) GdipDeleteBrush(gdipBrush_);
    gdipBrush_ = nullptr;
    // A clear brush is still made as a solid fill, with alpha 0. Library fills then show nothing,
    // yet GdipBrush is not null.
    if (style_ == TBrushStyle::bsSolid || style_ == TBrushStyle::bsClear) {
        if (GdipCreateSolidFill(GetARGB(), &gdipBrush_) != GpStatus::Ok || !gdipBrush_) {
            gdipBrush_ = nullptr;
            throw Exception("Cannot create TIEBrush. GdipCreateSolidFill failed.");
        }
        return;
    }
    const int hatch = HatchStyleOf(style_);
    // Any other style leaves gdipBrush_ null. The canvas then skips the fill and draws only the
    // outline.
    if (hatch < 0) return;
    // The background is black with transparency 0, so only the hatch lines, in the brush colour,
    // are visible.
    if (GdipCreateHatchBrush(hatch, GetARGB(), IEColorToBGRA(backColor_, Alpha(backTransparency_)), &gdipBrush_) !=
            GpStatus::Ok ||
        !gdipBrush_) {
        gdipBrush_ = nullptr;
        throw Exception("Cannot create TIEBrush. GdipCreateHatchBrush failed.");
    }
}

void TIEBrush::SetColor(TColor color) {
    color_ = color;
    // Each setter rebuilds the library brush from the current fields, so colour, transparency and
    // style always agree with it.
    if (IEGDIPlusActive()) RecreateGdipBrush();
    brush_->SetColor(color);
}

void TIEBrush::SetTransparency(int32_t transparency) {
    transparency_ = transparency;
    // The framework brush has no transparency, so only the library brush changes.
    if (IEGDIPlusActive()) RecreateGdipBrush();
}

void TIEBrush::SetStyle(TBrushStyle style) {
    style_ = style;
    if (IEGDIPlusActive()) RecreateGdipBrush();
    brush_->SetStyle(style);
}

// ---------------------------------------------------------------------------------------------
// The canvas.

TIECanvas::TIECanvas(TCanvas& canvas, bool antiAlias, bool useGDIPlus)
    : canvas_(&canvas),
      pen_(std::make_unique<TIEPen>(canvas.Pen())),
      brush_(std::make_unique<TIEBrush>(canvas.Brush())) {
    // The pen and brush wrappers are made in the initialiser list, so they exist in both modes.
    // The drawing path is chosen once here for the life of the canvas.
    if (useGDIPlus && IEGDIPlusActive()) {
        if (GdipCreateFromHDC(canvas.Handle(), &graphics_) != GpStatus::Ok || !graphics_) {
            graphics_ = nullptr;
            throw Exception("Cannot create TIECanvas. GdipCreateFromHDC failed.");
        }
        useGDIPlus_ = true;
        // useGDIPlus_ must already be true here, because SetSmoothingMode does nothing while it is
        // false.
        SetSmoothingMode(antiAlias ? 5 : 2);
    }
}

TIECanvas::~TIECanvas() {
    // The wrappers, which free their library pen and brush, go before the graphics object they
    // were drawn with.
    brush_.reset();
    pen_.reset();
    if (graphics_) GdipDeleteGraphics(graphics_);
}

void TIECanvas::SetSmoothingMode(int32_t mode) {
    if (useGDIPlus_) GdipSetSmoothingMode(graphics_, mode - 1);
}

void TIECanvas::MoveTo(int32_t x, int32_t y) {
    // The position is kept in both modes, because library lines in LineTo start from penPos_.
    penPos_ = {x, y};
    if (!useGDIPlus_) canvas_->MoveTo(x, y);
}

void TIECanvas::LineTo(int32_t x, int32_t y) {
    if (useGDIPlus_) {
        GdipDrawLine(graphics_, pen_->GdipPen(), float(penPos_.X), float(penPos_.Y), float(x), float(y));
    } else {
        canvas_->LineTo(x, y);
    }
    // Updated after drawing, so MoveTo(0,0), LineTo(10,0), LineTo(10,10) draws two joined
    // segments.
    penPos_ = {x, y};
}

void TIECanvas::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (useGDIPlus_) {
        GdipDrawLine(graphics_, pen_->GdipPen(), float(x1), float(y1), float(x2), float(y2));
    } else {
        // A closed two-point outline draws both end points, as the anti-aliased line does.
        canvas_->Polygon({{x1, y1}, {x2, y2}});
    }
}

void TIECanvas::FillRect(const TRect& rect) {
    if (useGDIPlus_) {
        // A null library brush (a style with no library form) means no fill.
        if (brush_->GdipBrush())
            GdipFillRectangle(graphics_, brush_->GdipBrush(), float(rect.Left), float(rect.Top),
                              float(rect.Right - rect.Left), float(rect.Bottom - rect.Top));
    } else {
        canvas_->FillRect(rect);
    }
}

void TIECanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!useGDIPlus_) {
        canvas_->Rectangle(x1, y1, x2, y2);
        return;
    }
    // Width and height are one less than the box, so Rectangle(0,0,10,10) covers 0..9 each way,
    // like the framework's exclusive right and bottom edges.
    const float width = float(x2 - x1 - 1), height = float(y2 - y1 - 1);
    if (brush_->GdipBrush()) GdipFillRectangle(graphics_, brush_->GdipBrush(), float(x1), float(y1), width, height);
    // The outline is drawn after the fill so that it stays on top.
    GdipDrawRectangle(graphics_, pen_->GdipPen(), float(x1), float(y1), width, height);
}

void TIECanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!useGDIPlus_) {
        HDC dc = canvas_->Handle();
        if (!dc) return;
        // Changing and Changed bracket the direct device call, so the canvas still sends its
        // change notifications for drawing done outside it.
        canvas_->Changing();
        ::Ellipse(dc, x1, y1, x2, y2);
        canvas_->Changed();
        return;
    }
    const float width = float(x2 - x1 - 1), height = float(y2 - y1 - 1);
    if (brush_->GdipBrush()) GdipFillEllipse(graphics_, brush_->GdipBrush(), float(x1), float(y1), width, height);
    GdipDrawEllipse(graphics_, pen_->GdipPen(), float(x1), float(y1), width, height);
}

void TIECanvas::Polygon(const TPoint* points, int32_t highIndex) {
    // highIndex is the last index, so highIndex + 1 points are drawn; a null array or a negative
    // index draws nothing.
    if (!points || highIndex < 0) return;
    if (!useGDIPlus_) {
        canvas_->Polygon(std::vector<TPoint>(points, points + highIndex + 1));
        return;
    }
    // Filled first and outlined after, like the rectangle and the ellipse: a fill laid over the
    // outline would hide its inner half.
    if (brush_->GdipBrush()) GdipFillPolygonI(graphics_, brush_->GdipBrush(), points, highIndex + 1, FillModeAlternate);
    GdipDrawPolygonI(graphics_, pen_->GdipPen(), points, highIndex + 1);
}

void TIECanvas::Polyline(const TPoint* points, int32_t highIndex) {
    if (!points || highIndex < 0) return;
    if (useGDIPlus_) {
        // An open path of line segments, outlined and never filled.
        GdipDrawLinesI(graphics_, pen_->GdipPen(), points, highIndex + 1);
        return;
    }
    HDC dc = canvas_->Handle();
    if (!dc) return;
    canvas_->Changing();
    ::Polyline(dc, points, highIndex + 1);
    canvas_->Changed();
}

void TIECanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    if (!useGDIPlus_) {
        HDC dc = canvas_->Handle();
        if (!dc) return;
        canvas_->Changing();
        ::Arc(dc, x1, y1, x2, y2, x3, y3, x4, y4);
        canvas_->Changed();
        return;
    }
    // Integer division, so a box from 0 to 9 has its centre at 4.
    const int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The library counts angles clockwise from the right; ours count counter-clockwise.
    const double start = -IELineAngle(cx, cy, x4, y4) * kDegreesPerRadian;
    // The sweep is the angle at the centre between the directions of (x3, y3) and (x4, y4), turned
    // from radians to degrees like the start.
    const double sweep = IEAngle3Points(x3, y3, cx, cy, x4, y4) * kDegreesPerRadian;
    // The box is one pixel larger here, whereas Rectangle and Ellipse use a box one pixel smaller.
    GdipDrawArc(graphics_, pen_->GdipPen(), float(x1), float(y1), float(x2 - x1 + 1), float(y2 - y1 + 1),
                float(start), float(sweep));
}

void TIECanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    if (!useGDIPlus_) {
        HDC dc = canvas_->Handle();
        if (!dc) return;
        canvas_->Changing();
        ::RoundRect(dc, x1, y1, x2, y2, x3, y3);
        canvas_->Changed();
        return;
    }
    GpPath* path = nullptr;
    // If the path cannot be made, nothing is drawn and no error is raised.
    if (GdipCreatePath(FillModeAlternate, &path) != GpStatus::Ok) return;
    const float w = float(x3), h = float(y3);
    // The corners are added clockwise from the top-left. Successive arcs in one figure are joined
    // by straight lines, which become the top, right and bottom edges.
    GdipAddPathArc(path, float(x1), float(y1), w, h, 180, 90);
    GdipAddPathArc(path, float(x2 - x3), float(y1), w, h, 270, 90);
    GdipAddPathArc(path, float(x2 - x3), float(y2 - y3), w, h, 0, 90);
    GdipAddPathArc(path, float(x1), float(y2 - y3), w, h, 90, 90);
    // Closes the left edge, from the bottom-left arc's end up to the top-left arc's start at y1 +
    // h/2.
    GdipAddPathLine(path, float(x1), float(y2 - y3), float(x1), float(y1) + h / 2);
    if (brush_->GdipBrush()) GdipFillPath(graphics_, brush_->GdipBrush(), path);
    GdipDrawPath(graphics_, pen_->GdipPen(), path);
    // The path is freed only after it has been both filled and outlined.
    GdipDeletePath(path);
}
