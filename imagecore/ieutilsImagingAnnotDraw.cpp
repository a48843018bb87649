// Imaging annotations: drawing the marks.
//
// The attribute record holds, in order: mark type, bounds (left, top, right, bottom), colour 1
// and colour 2 (blue, green, red, reserved), highlighting, transparent, line size, starting
// point, end point, a LOGFONTA, minimizable, time, visible, permissions. Bounds and points are
// image pixels; the points of a line are relative to the top-left corner of the bounds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Text.h"
#include "imagecore/ieutilsMetaLists.h"

namespace {

enum TMarkType : int32_t {
    kImageEmbedded = 1,
    kStraightLine = 3,
    kFreehandLine = 4,
    kHollowRectangle = 5,
    kFilledRectangle = 6,
    kTypedText = 7,
    kTextFromFile = 8,
    kTextStamp = 9,
    kAttachANote = 10,
};

// Byte offsets in the attribute record.
constexpr int32_t kBounds = 4;
constexpr int32_t kColor1 = 20;
constexpr int32_t kColor2 = 24;
constexpr int32_t kHighlighting = 28;
constexpr int32_t kLineSize = 36;
constexpr int32_t kFont = 48;   // LOGFONTA: height, width, escapement, orientation, weight, then bytes
constexpr int32_t kFontFaceName = kFont + 28;
constexpr int32_t kFontFaceSize = 32;
constexpr int32_t kVisible = 116;

constexpr int32_t kMaxFontHeight = 2000;   // pixels

// Image coordinates to canvas coordinates.
struct TMapping {
    double ZoomX = 1, ZoomY = 1;
    double OriginX = 0, OriginY = 0;
    int32_t X(double x) const { return int32_t(std::lround(std::clamp(OriginX + x * ZoomX, -1e8, 1e8))); }
    int32_t Y(double y) const { return int32_t(std::lround(std::clamp(OriginY + y * ZoomY, -1e8, 1e8))); }
};

TColor ColorAt(const TIEImagingObject& mark, int32_t offset) {
    const uint8_t* quad = &mark.Attributes[size_t(offset)];   // blue, green, red, reserved
    return TColor(uint32_t(quad[2]) | (uint32_t(quad[1]) << 8) | (uint32_t(quad[0]) << 16));
}

// The bounds in canvas coordinates, corners put in order.
TRect MappedBounds(const TIEImagingObject& mark, const TMapping& map) {
    const int32_t x1 = map.X(mark.AttributeInt(kBounds)), y1 = map.Y(mark.AttributeInt(kBounds + 4));
    const int32_t x2 = map.X(mark.AttributeInt(kBounds + 8)), y2 = map.Y(mark.AttributeInt(kBounds + 12));
    return Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

std::vector<TPoint> MappedPoints(const TIEImagingObject& mark, const TMapping& map) {
    const double left = mark.AttributeInt(kBounds), top = mark.AttributeInt(kBounds + 4);
    std::vector<TPoint> points;
    points.reserve(mark.Points.size());
    for (const TPoint& p : mark.Points) points.push_back(TPoint{map.X(left + p.X), map.Y(top + p.Y)});
    return points;
}

// The line size at the zoom, at least one pixel.
int32_t PenWidth(const TIEImagingObject& mark, const TMapping& map) {
    const double size = std::clamp(double(mark.AttributeInt(kLineSize)), 1.0, 10000.0);
    return int32_t(std::clamp(std::round(size * std::max(map.ZoomX, map.ZoomY)), 1.0, 10000.0));
}

// The mark's font, its height at the zoom.
void SetMarkFont(TCanvas& canvas, const TIEImagingObject& mark, const TMapping& map, TColor colour) {
    TFont& font = canvas.Font();
    char face[kFontFaceSize + 1] = {};
    std::memcpy(face, &mark.Attributes[kFontFaceName], kFontFaceSize);
    font.SetName(face[0] != 0 ? face : "Arial");
    // Heights beyond any real mark's (they come from files) are kept to one a page can hold.
    const double height = double(mark.AttributeInt(kFont)) * map.ZoomY;
    font.SetHeight(int32_t(std::lround(std::clamp(height, -double(kMaxFontHeight), double(kMaxFontHeight)))));
    TFontStyles style = 0;
    if (mark.AttributeInt(kFont + 16) >= 600) style |= fsBold;
    if (mark.Attributes[kFont + 20] != 0) style |= fsItalic;
    if (mark.Attributes[kFont + 21] != 0) style |= fsUnderline;
    if (mark.Attributes[kFont + 22] != 0) style |= fsStrikeOut;
    font.SetStyle(style);
    font.SetCharset(mark.Attributes[kFont + 23]);
    font.SetColor(colour);
}

void DrawMarkText(TCanvas& canvas, const TIEImagingObject& mark, const TMapping& map, TColor colour, TRect box) {
    if (mark.Text.empty()) return;
    SetMarkFont(canvas, mark, map, colour);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    DrawText(canvas.Handle(), std::string_view(mark.Text), box, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Draws one mark as it is, whatever its highlighting.
void PaintMark(TCanvas& canvas, const TIEImagingObject& mark, const TMapping& map) {
    const TColor colour1 = ColorAt(mark, kColor1);
    const TRect bounds = MappedBounds(mark, map);
    switch (mark.MarkType()) {
        case kStraightLine:
        case kFreehandLine: {
            const std::vector<TPoint> points = MappedPoints(mark, map);
            if (points.empty()) break;
            canvas.Pen().SetStyle(TPenStyle::psSolid);
            canvas.Pen().SetColor(colour1);
            canvas.Pen().SetWidth(PenWidth(mark, map));
            if (points.size() == 1) {
                // A single point is a dot of the line's size.
                canvas.MoveTo(points[0].X, points[0].Y);
                canvas.LineTo(points[0].X + 1, points[0].Y);
            } else {
                canvas.Polyline(points);
            }
            break;
        }
        case kHollowRectangle: {
            // A frame of the line size inside the bounds, as four bands.
            const int32_t width = std::min({PenWidth(mark, map), (bounds.Right - bounds.Left + 1) / 2,
                                            (bounds.Bottom - bounds.Top + 1) / 2});
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            canvas.Brush().SetColor(colour1);
            canvas.FillRect(Rect(bounds.Left, bounds.Top, bounds.Right, bounds.Top + width));
            canvas.FillRect(Rect(bounds.Left, bounds.Bottom - width, bounds.Right, bounds.Bottom));
            canvas.FillRect(Rect(bounds.Left, bounds.Top, bounds.Left + width, bounds.Bottom));
            canvas.FillRect(Rect(bounds.Right - width, bounds.Top, bounds.Right, bounds.Bottom));
            break;
        }
        case kFilledRectangle:
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            canvas.Brush().SetColor(colour1);
            canvas.FillRect(bounds);
            break;
        case kTypedText:
        case kTextFromFile:
        case kTextStamp:
            DrawMarkText(canvas, mark, map, colour1, bounds);
            break;
        case kAttachANote:
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            canvas.Brush().SetColor(colour1);
            canvas.FillRect(bounds);
            DrawMarkText(canvas, mark, map, ColorAt(mark, kColor2), bounds);
            break;
        case kImageEmbedded:
            if (mark.Image && !mark.Image->IsEmpty() && !bounds.IsEmpty()) {
                // A 24-bit copy, which a framework bitmap can always hold.
                TIEBitmap copy;
                if (!copy.Allocate(mark.Image->GetWidth(), mark.Image->GetHeight(), ie24RGB)) break;
                copy.CopyAndConvertFormat(*mark.Image);
                if (TBitmap* picture = copy.GetVclBitmap()) canvas.StretchDraw(bounds, *picture);
            }
            break;
        default:
            break;
    }
}

bool Highlights(const TIEImagingObject& mark) {
    const int32_t type = mark.MarkType();
    return mark.AttributeInt(kHighlighting) != 0 &&
           (type == kStraightLine || type == kFreehandLine || type == kHollowRectangle || type == kFilledRectangle);
}

// The canvas area a line or rectangle mark can touch.
TRect MarkExtent(const TIEImagingObject& mark, const TMapping& map) {
    TRect extent = MappedBounds(mark, map);
    if (mark.MarkType() == kStraightLine || mark.MarkType() == kFreehandLine) {
        const std::vector<TPoint> points = MappedPoints(mark, map);
        if (points.empty()) return TRect();
        extent = Rect(points[0].X, points[0].Y, points[0].X, points[0].Y);
        for (const TPoint& p : points) {
            extent.Left = std::min(extent.Left, p.X), extent.Top = std::min(extent.Top, p.Y);
            extent.Right = std::max(extent.Right, p.X), extent.Bottom = std::max(extent.Bottom, p.Y);
        }
    }
    const int32_t margin = PenWidth(mark, map) + 2;
    return Rect(extent.Left - margin, extent.Top - margin, extent.Right + margin, extent.Bottom + margin);
}

// A highlighting mark is drawn on white and ANDed with what lies under it, as a marker pen
// darkens the page without hiding it.
void PaintHighlight(TCanvas& canvas, const TIEImagingObject& mark, const TMapping& map) {
    const TRect clip = canvas.ClipRect();
    const TRect extent = MarkExtent(mark, map);
    TRect area;
    area.Left = std::max(extent.Left, clip.Left), area.Top = std::max(extent.Top, clip.Top);
    area.Right = std::min(extent.Right, clip.Right), area.Bottom = std::min(extent.Bottom, clip.Bottom);
    if (area.Right <= area.Left || area.Bottom <= area.Top) return;
    TBitmap scratch;
    scratch.SetPixelFormat(TPixelFormat::pf24bit);
    scratch.SetSize(area.Right - area.Left, area.Bottom - area.Top);
    TCanvas& scratchCanvas = scratch.Canvas();
    scratchCanvas.Brush().SetStyle(TBrushStyle::bsSolid);
    scratchCanvas.Brush().SetColor(clWhite);
    scratchCanvas.FillRect(Rect(0, 0, area.Right - area.Left, area.Bottom - area.Top));
    TMapping shifted = map;
    shifted.OriginX -= area.Left;
    shifted.OriginY -= area.Top;
    PaintMark(scratchCanvas, mark, shifted);
    const uint32_t oldMode = canvas.CopyMode();
    canvas.SetCopyMode(cmSrcAnd);
    canvas.CopyRect(area, scratchCanvas, Rect(0, 0, area.Right - area.Left, area.Bottom - area.Top));
    canvas.SetCopyMode(oldMode);
}

}  // namespace

void TIEImagingAnnot::DrawToCanvas(TCanvas& canvas, double zoomX, double zoomY, int32_t originX,
                                   int32_t originY) const {
    if (!(zoomX > 0) || !(zoomY > 0)) return;
    const TMapping map{zoomX, zoomY, double(originX), double(originY)};
    // The caller's pen, brush and font come back as they were.
    TPen pen;
    TBrush brush;
    TFont font;
    pen.Assign(canvas.Pen());
    brush.Assign(canvas.Brush());
    font.Assign(canvas.Font());
    for (int32_t i = 0; i < Count(); ++i) {
        const TIEImagingObject& mark = Objects(i);
        if (mark.AttributeInt(kVisible) == 0) continue;
        if (Highlights(mark)) PaintHighlight(canvas, mark, map);
        else PaintMark(canvas, mark, map);
    }
    canvas.Pen().Assign(pen);
    canvas.Brush().Assign(brush);
    canvas.Font().Assign(font);
}

void TIEImagingAnnot::DrawToBitmap(TIEBitmap& bitmap) const {
    if (bitmap.IsEmpty() || Count() == 0) return;
    if (bitmap.GetPixelFormat() != ie24RGB) {
        TIEBitmap converted;
        if (!converted.Allocate(bitmap.GetWidth(), bitmap.GetHeight(), ie24RGB)) return;
        converted.CopyAndConvertFormat(bitmap);
        converted.TransferTo(bitmap);
    }
    const TIELocation location = bitmap.Location();
    TCanvas* canvas = bitmap.GetCanvas();
    if (canvas == nullptr) return;
    DrawToCanvas(*canvas);
    bitmap.SetLocation(location);
}
