// The canvas's wrappers of the GDI shapes that the layer draws.
#include "graphics/Graphics.h"

namespace {

// Runs a drawing call between the canvas's change notifications.
template <typename F>
void Paint(TCanvas& canvas, F&& draw) {
    // Without a device context nothing is drawn and no change notification fires.
    HDC dc = canvas.Handle();
    if (!dc) return;
    // Changing and Changed bracket the GDI call, so listeners are told before and after the
    // drawing.
    canvas.Changing();
    draw(dc);
    canvas.Changed();
}

}  // namespace

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    // An empty point list returns before Paint, so no change is signalled. The point count is
    // passed to GDI as an int.
    if (points.empty()) return;
    Paint(*this, [&](HDC dc) { ::Polyline(dc, points.data(), int(points.size())); });
}

void TCanvas::PolyBezier(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    Paint(*this, [&](HDC dc) { ::PolyBezier(dc, points.data(), int(points.size())); });
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    Paint(*this, [&](HDC dc) { ::Ellipse(dc, left, top, right, bottom); });
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    Paint(*this, [&](HDC dc) { ::RoundRect(dc, left, top, right, bottom, cornerWidth, cornerHeight); });
}

void TCanvas::Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    Paint(*this, [&](HDC dc) { ::Arc(dc, left, top, right, bottom, x3, y3, x4, y4); });
}

void TCanvas::Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    Paint(*this, [&](HDC dc) { ::Pie(dc, left, top, right, bottom, x3, y3, x4, y4); });
}

void TCanvas::Chord(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    Paint(*this, [&](HDC dc) { ::Chord(dc, left, top, right, bottom, x3, y3, x4, y4); });
}

void TCanvas::DrawFocusRect(const TRect& rect) {
    Paint(*this, [&](HDC dc) { ::DrawFocusRect(dc, rect); });
}

TRect TCanvas::ClipRect() {
    TRect box;
    // Without a device context the box stays as TRect default-constructs it.
    if (HDC dc = Handle()) GetClipBox(dc, &box);
    return box;
}
