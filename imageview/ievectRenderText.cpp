// Drawing of the vector objects that carry text or a measured value: single-line text (straight
// or along a curve), memos, the label of a line with label, rulers and angles.
#include <algorithm>
#include <cmath>

#include "imagecore/ieutilsGeometry.h"
#include "imagecore/ieutilsSystem.h"
#include "imageview/ievectRender.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
// Marks an angle point that is not yet placed. DrawAngle maps and draws points only up to the
// first one whose X holds this value.
constexpr int32_t NotPlaced = -1000000;

// Gives the font's escapement in radians. lfEscapement is in tenths of a degree, so 900 gives 900
// / 10 x Pi / 180 = Pi/2. Without a record font the result is 0.
double EscapementAngle(const TIEVObjectRec& record) {
    return record.Font ? record.Font->lfEscapement / 10.0 * Pi / 180 : 0;
}

// Gives the canvas font back its upright direction when a drawing routine ends, so that text
// drawn later on the same canvas (memos, hints) does not inherit a turned font.
struct UprightAfter {
    TIECanvas& canvas;
    ~UprightAfter() { canvas.GetFont().SetOrientation(0); }
};

std::string FormatFixed(double value, int32_t precision, int32_t digits) {
    // The unit label is cut off again: only the number is wanted here.
    std::string text = IEMeasureText(value, precision, digits, ieuPIXELS, false);
    // Keeps everything before the first space. With no space, find returns npos and substr keeps
    // the whole text.
    return text.substr(0, text.find(' '));
}

}  // namespace

void TIEVectRenderer::SelectRecordFont(TIECanvas& canvas, const TIEVObjectRec& record, int32_t height, TColor colour) {
    TFont& font = canvas.GetFont();
    // Without a record font, a value-initialised LOGFONTA named Arial stands in, so its lfHeight
    // is 0.
    LOGFONTA logFont = record.Font ? *record.Font : LOGFONTA{};
    if (!record.Font) SetFaceName(logFont, "Arial");
    font.SetName(GetFaceName(logFont));
    font.SetHeight(height != 0 ? height : logFont.lfHeight);
    font.SetStyle(TFontStyles(IELogFontStyleBits(&logFont)));
    font.SetColor(colour);
    // A charset of 0 leaves the canvas font's charset as it was.
    if (logFont.lfCharSet != 0) font.SetCharset(logFont.lfCharSet);
    // The escapement becomes the orientation, so text drawn after this call is turned. Routines
    // that want upright digits set it back to 0 themselves, and UprightAfter resets it when they
    // end.
    font.SetOrientation(logFont.lfEscapement);
}

// ---------------------------------------------------------------------------------------------
// Single-line text

void TIEVectRenderer::DrawText(TIECanvas& canvas, TIEVObjectRec& r, hobj handle, TMapped& m) {
    // A record without text draws nothing here, not even its box.
    if (!r.Text) return;
    UprightAfter upright{canvas};
    // The object being edited gets only a clear-brush frame one pixel larger on each side, drawn
    // with whatever pen the canvas holds.
    if (handle == EditedObject) {
        // The editor sits inside this frame.
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Rectangle(m.X1 - 1, m.Y1 - 1, m.X2 + 1, m.Y2 + 1);
        return;
    }
    // Curve text is taken only when both curve points and characters exist. An empty text with a
    // curve falls through and draws just the box.
    if (!r.CurvePoints.empty() && !r.Text->empty()) {
        DrawCurveText(canvas, r, m);
        return;
    }
    int32_t lfHeight = r.Font ? r.Font->lfHeight : 0;
    // The font height is scaled by the vertical zoom, so lfHeight -12 at ZY 1.5 gives -18. With no
    // font height, the mapped box height is used instead.
    int32_t height = lfHeight != 0 ? int32_t(m.ZY * lfHeight) : m.Y2 - m.Y1;
    // A height that truncates to 0 is passed as -1, because 0 would make SelectRecordFont keep the
    // unscaled font height.
    SelectRecordFont(canvas, r, height == 0 ? -1 : height, r.PenColor);
    double a = EscapementAngle(r);
    TSize extent = canvas.Canvas().TextExtent(std::string_view(*r.Text));
    double tw = extent.cx, th = extent.cy;
    double bw = m.X2 - m.X1, bh = m.Y2 - m.Y1;
    // dy centres the turned text vertically. For a = 0 it is (bh - th) / 2 in integer division, so
    // a box of 40 with text 16 high gives 12.
    int32_t dy = int32_t(bh - std::cos(a) * th + std::sin(a) * tw) / 2;
    // The margin is the pen width plus one, zoomed and rounded, and keeps left- or right-aligned
    // text off the border. It is 0 with a clear pen.
    int32_t penMargin = r.PenStyle != TPenStyle::psClear ? int32_t(std::nearbyint(m.ZX * (r.PenWidth + 1))) : 0;
    int32_t dx = 0;
    // Alignment 0 is left, pushed right by |sin(a) x th| so a turned line stays in the box. 1 is
    // right. Any other value centres: with a = 0, a box of 100 and text 60 give dx 20.
    switch (r.TextAlign) {
    case 0: dx = std::abs(int32_t(std::sin(a) * th)) + penMargin; break;
    case 1: dx = int32_t(bw - std::cos(a) * tw) - penMargin; break;
    default: dx = int32_t(bw - std::cos(a) * tw - std::sin(a) * th) / 2; break;
    }
    // The box is drawn with the pen and brush the caller left on the canvas. The text then goes
    // over it with a clear brush so the fill shows between the characters.
    canvas.Rectangle(m.X1, m.Y1, m.X2 + 1, m.Y2 + 1);
    canvas.Canvas().Brush().SetStyle(TBrushStyle::bsClear);
    // The text is clipped to the mapped box, so a long line is cut at its edges.
    canvas.TextRect(TRect{m.X1, m.Y1, m.X2, m.Y2}, m.X1 + dx, m.Y1 + dy, std::string_view(*r.Text));
}

void TIEVectRenderer::DrawCurveText(TIECanvas& canvas, TIEVObjectRec& r, TMapped& m) {
    UprightAfter upright{canvas};
    int32_t lfHeight = r.Font ? r.Font->lfHeight : 0;
    // The font height is worked out as in DrawText: the zoomed font height, or else the box
    // height, with 0 turned into -1.
    int32_t height = lfHeight != 0 ? int32_t(m.ZY * lfHeight) : m.Y2 - m.Y1;
    SelectRecordFont(canvas, r, height == 0 ? -1 : height, r.PenColor);
    canvas.Canvas().Brush().SetStyle(TBrushStyle::bsClear);
    // Each character stands on its baseline, centred on its point of the curve.
    HDC dc = canvas.Canvas().Handle();
    // The old alignment is saved so RestoreAlign puts it back on every exit, including the early
    // return below.
    const uint32_t savedAlign = SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    struct RestoreAlign {
        HDC dc;
        uint32_t align;
        ~RestoreAlign() { SetTextAlign(dc, align); }
    } restore{dc, savedAlign};
    // Curve points are fractions of the box, so (0.5, 1) in a 200 x 80 box lands at (100, 80) from
    // X1, Y1.
    double bwa = std::abs(m.X2 - m.X1), bha = std::abs(m.Y2 - m.Y1);
    std::vector<TIEDPoint> points;
    for (const TIEDPoint& point : r.CurvePoints) points.push_back({point.X * bwa, point.Y * bha});
    double total = 0;
    // total is the length of the polyline through all the scaled curve points.
    for (size_t i = 1; i < points.size(); ++i) total += std::hypot(points[i].X - points[i - 1].X, points[i].Y - points[i - 1].Y);
    const std::string& text = *r.Text;
    // Characters are spread one every spacing pixels over the curve: 300 pixels and 10 characters
    // give 30. DrawText only calls this with non-empty text, so the division has a nonzero
    // divisor.
    int32_t spacing = int32_t(total / double(text.size()));
    // A character turned toward the next point of the curve (angle -10), or by the object's
    // fixed character angle.
    auto drawChar = [&](TIEDPoint at, TIEDPoint toward, char ch) {
        int32_t escapement = r.CurveCharAngle;
        if (escapement == -10) {
            double dx = toward.X - at.X, dy = toward.Y - at.Y;
            if (std::abs(dx) >= 0.01) {
                // atan(-dy / dx) measures with y up, and Pi is added when the next point lies to
                // the left. The angle becomes tenths of a degree, rounded, so 45 degrees gives
                // 450.
                double angle = std::atan(-dy / dx) + (at.X > toward.X ? Pi : 0);
                escapement = int32_t(angle * 1800 / Pi + 0.5);
            } else {
                // For a nearly vertical step, moving down the screen (dy > 0) gives 2700 and
                // moving up gives 900.
                escapement = dy > 0 ? 2700 : 900;
            }
        }
        canvas.GetFont().SetOrientation(escapement);
        HFONT font = canvas.GetFont().Handle();
        // Without a font handle the character is neither drawn nor added to DrawnBox.
        if (!font) return;
        int32_t x = m.X1 + int32_t(at.X), y = m.Y1 + int32_t(at.Y);
        canvas.TextOut(x, y, std::string_view(&ch, 1));
        GLYPHMETRICS metrics;
        // The glyph metrics only size DrawnBox. On failure they are zeroed, so the box grows by
        // the point alone.
        if (GetGlyphOutline(font, uint8_t(ch), GGO_METRICS, &metrics, 0, nullptr, nullptr) == GDI_ERROR) metrics = {};
        const int32_t w = int32_t(metrics.gmBlackBoxX), h = int32_t(metrics.gmBlackBoxY);
        // The glyph may be turned any way, so DrawnBox grows by its black-box width and height on
        // both sides of the point.
        IEVWiden(r.DrawnBox, x, y);
        IEVWiden(r.DrawnBox, x - w, y - h);
        IEVWiden(r.DrawnBox, x + w, y + h);
    };
    // Nothing is drawn when the curve is shorter than one pixel per character (spacing 0) or has
    // no points.
    if (spacing <= 0 || points.empty()) return;
    TIEDPoint current = points[0];
    double accumulator = 0;
    size_t next = 0;
    // Walks the curve segment by segment. accumulator holds the distance not yet used for a
    // character. On a 100-pixel first segment with spacing 30, characters go at 0, 30 and 60, and
    // 10 is carried into the next segment.
    for (size_t i = 1; i < points.size() && next < text.size(); ++i) {
        TIEDPoint end = points[i];
        accumulator += std::hypot(end.X - current.X, end.Y - current.Y);
        while (accumulator >= spacing && next < text.size()) {
            if (accumulator != 0) {
                TIEDPoint previous = current;
                // The current point moves toward the segment end by spacing / accumulator of the
                // remaining way. For example, 30 / 70 of 70 pixels is 30 pixels.
                double fraction = spacing / accumulator;
                current.X += (end.X - current.X) * fraction;
                current.Y += (end.Y - current.Y) * fraction;
                // The character is drawn at the point it leaves and turned toward the point
                // reached, so the first character sits on the curve's start.
                drawChar(previous, current, text[next]);
            }
            accumulator -= spacing;
            ++next;
        }
        current = end;
    }
}

// ---------------------------------------------------------------------------------------------
// Memo

void TIEVectRenderer::DrawMemo(TIECanvas& canvas, TIEVObjectRec& r, TMapped& m, bool alphaPass, int32_t s) {
    (void)s;
    TIETextControl control(nullptr);
    // The memo's text and formats are lent for the call and taken back with any change.
    control.Text = r.Text ? std::move(*r.Text) : std::string();
    control.HasFormats = bool(r.MemoFormats);
    if (r.MemoFormats) control.Formats = std::move(*r.MemoFormats);
    control.HasCharFormats = r.MemoCharFormats.has_value();
    if (r.MemoCharFormats) control.CharFormats = std::move(*r.MemoCharFormats);
    // The text layout scales by the vertical zoom only.
    control.Zoom = m.ZY;
    std::copy(std::begin(r.MemoMargins), std::end(r.MemoMargins), control.Margins);
    LOGFONTA logFont = r.Font ? *r.Font : LOGFONTA{};
    if (!r.Font) SetFaceName(logFont, "Arial"), logFont.lfHeight = -11;
    control.DefaultFont().SetName(GetFaceName(logFont));
    control.DefaultFont().SetHeight(logFont.lfHeight);
    control.DefaultFont().SetStyle(TFontStyles(IELogFontStyleBits(&logFont)));
    control.DefaultFont().SetColor(r.PenColor);
    control.DefaultBrush().SetColor(r.BrushColor);
    control.DefaultBrush().SetStyle(r.MemoBrushStyle);
    control.DefaultAlignment = r.TextAlign;
    control.BoxBrush().SetColor(r.BrushColor);
    control.BoxBrush().SetStyle(r.BrushStyle);
    // In the coverage pass the control keeps the gray colours the caller set on the canvas instead
    // of the memo's own.
    control.KeepCanvasColors = alphaPass;
    control.SetUniformFormat(r.MemoUniformFormat);
    control.AutoSizeHeight = r.TextAutoSize;
    control.LineSpacing = r.MemoLineSpacing;
    control.BorderPen().SetColor(r.MemoBorderColor);
    control.BorderPen().SetStyle(r.MemoBorderStyle);
    control.LineHeight = r.MemoLineHeight;
    control.BackgroundBitmap = nullptr;
    control.ResetText();
    // The orientation is cleared before layout so a font turned by an earlier object does not turn
    // the memo.
    canvas.GetFont().SetOrientation(0);
    // Only the top-left corner of the mapped box is used. Width and height come from the unzoomed
    // record corners, inclusive, so X1 10 and X2 109 give 100.
    TRect box = TRect{std::min(m.X1, m.X2), std::min(m.Y1, m.Y2), 0, 0};
    control.TextLayout(canvas, box.Left, box.Top, std::abs(r.X2 - r.X1) + 1, std::abs(r.Y2 - r.Y1) + 1);
    // Text is moved back when the record had text or the control produced some. A record without
    // text stays without when the control's text is empty.
    if (r.Text || !control.Text.empty()) r.Text = std::move(control.Text);
    // Formats come back as a new list only when the control still reports having them.
    if (control.HasFormats) r.MemoFormats = std::make_unique<TIETextFormatList>(std::move(control.Formats));
    if (control.HasCharFormats) r.MemoCharFormats = std::move(control.CharFormats);
}

// ---------------------------------------------------------------------------------------------
// Label of a line with label

void TIEVectRenderer::DrawLineLabel(TIECanvas& canvas, TIEVObjectRec& r, TMapped& m, int32_t s) {
    if (!r.Text) return;
    UprightAfter upright{canvas};
    TPoint p{m.X1, m.Y1}, q{m.X2, m.Y2};
    // LabelPosition 1 puts the label at the second corner; any other value puts it at the first.
    if (r.LabelPosition == 1) std::swap(p, q);
    int32_t lfHeight = r.Font ? r.Font->lfHeight : -11;
    // The default height without a font is -11. It is zoomed by ZY, with 0 turned into -1 as in
    // DrawText.
    SelectRecordFont(canvas, r, int32_t(lfHeight * m.ZY) == 0 ? -1 : int32_t(lfHeight * m.ZY), r.PenColor);
    TSize extent = canvas.Canvas().TextExtent(std::string_view(*r.Text));
    double tw = extent.cx, th = extent.cy, a = EscapementAngle(r);
    // The label box lies on the side of p away from q. With p (50, 50), q (200, 200) and text 40 x
    // 16, the box is (10, 34)-(50, 50).
    int32_t left = p.X - (p.X < q.X ? extent.cx : 0);
    int32_t top = p.Y - (p.Y < q.Y ? extent.cy : 0);
    int32_t right = left + extent.cx, bottom = top + extent.cy;
    double bw = right - left, bh = bottom - top;
    // The box is exactly the text extent, so with a = 0 both dy and the centred dx come out 0.
    int32_t dy = int32_t(bh - std::cos(a) * th + std::sin(a) * tw) / 2;
    int32_t dx = 0;
    switch (r.TextAlign) {
    case 0: dx = std::abs(int32_t(std::sin(a) * th)); break;
    case 1: dx = int32_t(bw - std::cos(a) * tw); break;
    default: dx = int32_t(bw - std::cos(a) * tw - std::sin(a) * th) / 2; break;
    }
    canvas.Brush().SetColor(r.LabelBrushColor);
    canvas.Brush().SetStyle(r.LabelBrushStyle);
    // A frame is drawn only when a shape is set. With iesNONE the default branch still fills the
    // rectangle with the label brush.
    canvas.Pen().SetStyle(r.LabelShape != iesNONE ? TPenStyle::psSolid : TPenStyle::psClear);
    canvas.Pen().SetColor(r.PenColor);
    switch (r.LabelShape) {
    case iesROUNDRECT: canvas.RoundRect(left, top, right + 1, bottom + 1, 10, 10); break;
    case iesELLIPSE:
        // The ellipse reaches one text height above and below the box so the text fits inside its
        // curve, and DrawnBox grows to match.
        canvas.Ellipse(left, top - extent.cy, right + 1, bottom + extent.cy + 1);
        IEVWiden(r.DrawnBox, left, top - extent.cy);
        IEVWiden(r.DrawnBox, right, bottom + extent.cy);
        break;
    default: canvas.Rectangle(left, top, right + 1, bottom + 1); break;
    }
    IEVWiden(r.DrawnBox, left, top);
    IEVWiden(r.DrawnBox, right + 1, bottom + 1);
    canvas.Canvas().Brush().SetStyle(TBrushStyle::bsClear);
    // After the text, the label box is stored for hit testing. Its corners are divided by s first,
    // because supersampled drawing coordinates are s times client ones.
    canvas.TextRect(TRect{left, top, right, bottom}, left + dx, top + dy, std::string_view(*r.Text));
    // The label box in bitmap coordinates, for hit testing.
    r.LabelRect = TRect{geometry_.ClientToBitmapX(left / s), geometry_.ClientToBitmapY(top / s),
                        geometry_.ClientToBitmapX(right / s), geometry_.ClientToBitmapY(bottom / s)};
}

// ---------------------------------------------------------------------------------------------
// Ruler

void TIEVectRenderer::DrawRuler(TIECanvas& canvas, TIEVObjectRec& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                double zx, double zy, int32_t penWidth, TColor colour, TIEUnits unit, double length) {
    // A ruler of zero length draws nothing. This also keeps lineLength from being 0 in the
    // divisions below.
    if (x1 == x2 && y1 == y2) return;
    UprightAfter upright{canvas};
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Pen().SetWidth(float(penWidth));
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetColor(colour);
    int32_t lfHeight = r.Font ? r.Font->lfHeight : 12;
    // The label font is at least 3 pixels high: the font height (12 by default), sign dropped and
    // zoomed by zy. It is then made plain and upright.
    SelectRecordFont(canvas, r, std::max(3, int32_t(std::abs(lfHeight) * zy)), colour);
    canvas.GetFont().SetStyle(0);
    canvas.GetFont().SetOrientation(0);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Canvas().Brush().SetStyle(TBrushStyle::bsClear);

    // theta: the line's angle (y up); phi: the perpendicular.
    double theta = x1 == x2 ? (y2 < y1 ? Pi / 2 : -Pi / 2) : std::atan(double(y1 - y2) / double(x2 - x1));
    // This is true when the line runs up-left or down-right on the screen, where atan yields a
    // negative theta. phi is then computed from minus theta.
    bool upLeftOrDownRight = (x2 < x1 && y2 < y1) || (x2 > x1 && y2 > y1);
    double phi = upLeftOrDownRight ? 2 * Pi - theta + Pi / 2 : theta + Pi / 2;
    canvas.DrawLine(x1, y1, x2, y2);
    IEVWiden(r.DrawnBox, x1, y1);
    IEVWiden(r.DrawnBox, x2, y2);
    // lineLength is the length in drawing pixels.
    double lineLength = std::hypot(double(x2 - x1), double(y2 - y1));

    if (r.RulerType == iertGRADUATED) {
        // A horizontal line gets vertical ticks: with phi = Pi/2 each tick's x offset is 0.
        if (y1 == y2) phi = Pi / 2;
        double ux = 1, uy = 1;
        IEComputeUnitScale(ux, uy, unit, DpiX, DpiY, Scale);
        // Without a usable unit scale the line stays without ticks.
        if (ux == 0 || uy == 0) return;
        // Along the line, one tick every tenth of a unit (1 / (U / Z x 10) drawing pixels on
        // each axis).
        double dirX = (x2 - x1) / lineLength, dirY = (y2 - y1) / lineLength;
        // step is the number of drawing pixels per tenth of a unit along the line. For a
        // horizontal line with ux 0.1 and zx 2: 1 / (10 x 0.05) = 2 pixels.
        double step = 1 / (10 * std::hypot(dirX * ux / zx, dirY * uy / zy));
        // A zero, negative or NaN step is rejected. A zero step would otherwise run the loop to
        // its cap.
        if (!(step > 0)) return;
        TRect span{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        // At most 100000 ticks are drawn, whatever the step.
        for (int32_t i = 0; i * step < lineLength && i < 100000; ++i) {
            double px = x1 + dirX * i * step, py = y1 + dirY * i * step;
            // Ticks more than half a pixel outside the line's bounding box are skipped.
            if (px < span.Left - 0.5 || px > span.Right + 0.5 || py < span.Top - 0.5 || py > span.Bottom + 0.5) continue;
            // Tick half-lengths are 12 at each whole unit, 8 at each half and 6 otherwise, all
            // times zy.
            int32_t half = int32_t((i % 10 == 0 ? 12 : i % 5 == 0 ? 8 : 6) * zy);
            // Screen y grows downward: the perpendicular's y goes the other way.
            double hx = px + half * std::cos(phi), hy = py - half * std::sin(phi);
            double lx = px - half * std::cos(phi), ly = py + half * std::sin(phi);
            canvas.DrawLine(int32_t(hx), int32_t(hy), int32_t(lx), int32_t(ly));
            IEVWiden(r.DrawnBox, int32_t(hx), int32_t(hy));
            IEVWiden(r.DrawnBox, int32_t(lx), int32_t(ly));
            // Each whole unit gets a number: tick 20 is labelled 2.
            if (i % 10 == 0) {
                std::string number = std::to_string(i / 10);
                TSize size = canvas.Canvas().TextExtent(std::string_view(number));
                int32_t n = 2 * size.cy + 1, mm = size.cx / 2;
                TPoint at;
                // The number is placed past the tick's end along phi by about two text heights,
                // shifted by half its width, and moved 20 pixels lower.
                if (upLeftOrDownRight)
                    at = TPoint{int32_t(hx + (n - 2 * mm) * std::cos(phi) + mm * std::sin(phi)),
                                int32_t(hy + n * std::sin(phi) - mm * std::cos(phi)) + 20};
                else
                    at = TPoint{int32_t(hx + n * std::cos(phi) + mm * std::sin(phi)),
                                int32_t(hy + n * std::sin(phi) + mm * std::cos(phi)) + 20};
                canvas.TextOut(at.X, at.Y, std::string_view(number));
                // DrawnBox grows by 15 pixels around the number's start point, not by its measured
                // size.
                IEVWiden(r.DrawnBox, at.X - 15, at.Y - 15);
                IEVWiden(r.DrawnBox, at.X + 15, at.Y + 15);
            }
        }
        return;
    }

    // Dimension line: bars at both ends, the length written along it.
    int32_t barX = int32_t(9 * zx), barY = int32_t(9 * zy);
    // The end bars run along phi with y flipped for the screen, 9 zoomed pixels to each side of
    // each end.
    double perpX = std::cos(phi), perpY = -std::sin(phi);
    for (TPoint end : {TPoint{x1, y1}, TPoint{x2, y2}}) {
        int32_t ax = end.X + int32_t(perpX * barX), ay = end.Y + int32_t(perpY * barY);
        int32_t bx = end.X - int32_t(perpX * barX), by = end.Y - int32_t(perpY * barY);
        canvas.DrawLine(ax, ay, bx, by);
        IEVWiden(r.DrawnBox, ax, ay);
        IEVWiden(r.DrawnBox, bx, by);
    }
    double direction = IELineAngle(x1, y1, x2, y2);
    double rho = 2 * Pi - direction;
    // rho is the label angle. With UprightRulerLabels, a rho in (Pi/2, 3Pi/2] is turned back by
    // half a turn.
    if (UprightRulerLabels && rho > Pi / 2 && rho <= 3 * Pi / 2) rho -= Pi;
    // For length -1, the line is measured here: each axis span is unzoomed, scaled by its unit
    // factor, and the two are combined by hypot.
    if (length == -1) {
        double ux = 1, uy = 1;
        IEComputeUnitScale(ux, uy, unit, DpiX, DpiY, Scale);
        length = std::hypot(std::abs(x2 - x1) * ux / zx, std::abs(y2 - y1) * uy / zy);
    }
    std::string text = IEMeasureText(length, FloatPrecision, FloatDigits, unit, false);
    // forward picks the end the label is anchored from when its angle may have been turned.
    // Without UprightRulerLabels it is always true.
    bool forward = !UprightRulerLabels || direction < 1.5707953267948966 || direction > 3 * Pi / 2;
    if (r.RulerType == iertSTART) text = " " + text;
    if (r.RulerType == iertEND) text += " ";
    // The orientation is -rho in tenths of a degree, so rho = Pi/6 gives -300.
    canvas.GetFont().SetOrientation(int32_t(-rho * 180 / Pi * 10));
    TSize size = canvas.Canvas().TextExtent(std::string_view(text));
    double c = std::cos(rho), s = std::sin(rho), d = lineLength, tw = size.cx, th = size.cy;
    TPoint at;
    // START anchors the text at the first end (the second when not forward). MIDDLE centres it
    // along the line. Other types shift it so it ends at the line's length.
    switch (r.RulerType) {
    case iertSTART: at = forward ? TPoint{x1, y1} : TPoint{x2, y2}; break;
    case iertMIDDLE:
        at = forward ? TPoint{int32_t(x1 + c * (d - tw) / 2), int32_t(y1 + s * (d - tw) / 2)}
                     : TPoint{int32_t(x1 - c * (tw + d) / 2), int32_t(y1 - s * (tw + d) / 2)};
        break;
    default:
        at = forward ? TPoint{int32_t(x1 + c * (d - tw)), int32_t(y1 + s * (d - tw))}
                     : TPoint{int32_t(x2 + c * (d - tw)), int32_t(y2 + s * (d - tw))};
        break;
    }
    canvas.TextOut(at.X, at.Y, std::string_view(text));
    // far is the text's opposite corner turned by rho. Both corners, each with a 15-pixel margin,
    // widen DrawnBox.
    TPoint far{at.X + int32_t(tw * c - th * s), at.Y + int32_t(tw * s + th * c)};
    for (TPoint point : {at, far}) {
        IEVWiden(r.DrawnBox, point.X, point.Y);
        IEVWiden(r.DrawnBox, point.X - 15, point.Y - 15);
        IEVWiden(r.DrawnBox, point.X + 15, point.Y + 15);
    }
}

// ---------------------------------------------------------------------------------------------
// Angle

void TIEVectRenderer::DrawAngle(TIECanvas& canvas, TIEVObjectRec& r, double zx, double zy, int32_t s, int32_t penWidth,
                                TColor colour) {
    (void)zx;
    // An angle with no placed point draws nothing. zx goes unused because the points are mapped
    // through the geometry.
    if (r.AnglePoints[0].X == NotPlaced) return;
    canvas.Pen().SetMode(TPenMode::pmCopy);
    canvas.Pen().SetWidth(float(penWidth));
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetColor(colour);
    int32_t lfHeight = r.Font ? r.Font->lfHeight : 10;
    SelectRecordFont(canvas, r, std::max(3, int32_t(std::abs(lfHeight) * zy)), colour);
    canvas.GetFont().SetOrientation(0);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Canvas().Brush().SetStyle(TBrushStyle::bsClear);

    // Each placed point is mapped to client coordinates and multiplied by s in 64 bits before
    // narrowing, for supersampled drawing.
    TPoint mapped[3];
    int32_t placed = 0;
    for (; placed < 3 && r.AnglePoints[placed].X != NotPlaced; ++placed)
        mapped[placed] = TPoint{int32_t(int64_t(geometry_.BitmapToClientX(r.AnglePoints[placed].X)) * s),
                                int32_t(int64_t(geometry_.BitmapToClientY(r.AnglePoints[placed].Y)) * s)};
    // Placed points are joined in order, so with two points only the first arm shows while the
    // third is still pending.
    for (int32_t i = 0; i < placed; ++i) {
        IEVWiden(r.DrawnBox, mapped[i].X, mapped[i].Y);
        if (i > 0) canvas.DrawLine(mapped[i - 1].X, mapped[i - 1].Y, mapped[i].X, mapped[i].Y);
    }
    // The value and the arc need all three points.
    if (placed < 3) return;
    const TPoint &first = mapped[0], &vertex = mapped[1], &third = mapped[2];
    double alpha = IEAngle3Points(first.X, first.Y, vertex.X, vertex.Y, third.X, third.Y);
    double degrees = alpha / Pi * 180;
    // With ReflexAngles, an angle of 180 degrees or more is shown as 360 minus it: 250 shows as
    // 110.
    bool reflexShown = ReflexAngles && degrees >= 180;
    // The number comes from FormatFixed without a unit label, with a fixed suffix appended.
    std::string text = FormatFixed(reflexShown ? 360 - degrees : degrees, FloatPrecision, FloatDigits) + "\xC2\xB0";
    // The value is written with its origin on the vertex.
    canvas.TextOut(vertex.X, vertex.Y, std::string_view(text));
    TSize size = canvas.Canvas().TextExtent(std::string_view(text));
    IEVWiden(r.DrawnBox, vertex.X, vertex.Y);
    IEVWiden(r.DrawnBox, vertex.X + size.cx, vertex.Y + size.cy);

    // The arc radius is a quarter of the shorter arm: arms of 200 and 120 give 30.
    int32_t radius = std::min(int32_t(std::hypot(third.X - vertex.X, third.Y - vertex.Y)) / 4,
                              int32_t(std::hypot(first.X - vertex.X, first.Y - vertex.Y)) / 4);
    // The arc runs counter-clockwise on the screen from one arm to the other: from the first arm
    // when the angle measured that way is the one shown.
    double a1 = std::atan2(-(first.Y - vertex.Y), first.X - vertex.X);
    double a3 = std::atan2(-(third.Y - vertex.Y), third.X - vertex.X);
    // sweep is the counter-clockwise turn from the first arm to the third, in [0, 2Pi). Arms at 10
    // and 100 degrees give 90 degrees.
    double sweep = std::fmod(a3 - a1 + 4 * Pi, 2 * Pi);
    double shown = reflexShown ? 2 * Pi - alpha : alpha;
    // The arc starts from the first arm when sweep is nearer the shown angle than the opposite
    // turn is. With sweep 90 and shown 90 degrees, |0| <= 180, so it does.
    bool fromFirst = std::abs(sweep - shown) <= std::abs(2 * Pi - sweep - shown);
    TPoint start = fromFirst ? first : third, end = fromFirst ? third : first;
    // A radius of 0, which happens when an arm is under 4 pixels, draws no arc, though DrawnBox
    // still takes the vertex.
    if (radius > 0)
        canvas.Arc(vertex.X - radius, vertex.Y - radius, vertex.X + radius, vertex.Y + radius, start.X, start.Y, end.X,
                   end.Y);
    IEVWiden(r.DrawnBox, vertex.X - radius, vertex.Y - radius);
    IEVWiden(r.DrawnBox, vertex.X + radius, vertex.Y + radius);
}
