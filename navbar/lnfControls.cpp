/*
 * Provides a component timer that drives a TTimer it owns, the shift-state to mouse-key mapping,
 * the base for components that belong to a control, and the library's fifteen drawn cursors. The
 * timer keeps its enabled flag, interval and handler in its own fields, and every setter funnels
 * into Restart. Restart turns the inner timer off, then back on only when it is enabled and has a
 * handler. Each cursor is painted on a 24-bit bitmap over a key colour, and a monochrome mask is
 * derived from that colour. The pair becomes a Windows cursor, which RegisterLibraryCursors stores
 * in the screen's cursor list.
 */
#include "navbar/lnfControls.h"

#include <vector>

TlnfTimer::TlnfTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<TTimer>()) {
    // It stays off until Restart finds both the enabled flag and a handler; because enabled_
    // starts true, setting a handler alone starts it at the default 1000 ms.
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](TObject*) { TimeOut(); };
}

TlnfTimer::~TlnfTimer() { timer_->SetEnabled(false); }

void TlnfTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Restart();
}

void TlnfTimer::SetInterval(uint32_t value) {
    // 0 is ignored and the previous interval is kept.
    if (value == 0 || value == interval_) return;
    interval_ = value;
    Restart();
}

void TlnfTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    // Always restarts, even for the same handler, so the countdown begins again.
    Restart();
}

void TlnfTimer::Restart() {
    // Kill, then set again; the same system timer serves, so a restart from its own tick is safe.
    timer_->SetEnabled(false);
    // With no handler the inner timer stays off, so TimerOn is false even while Enabled is true.
    if (!enabled_ || !onTimer_) return;
    timer_->SetInterval(interval_);
    timer_->SetEnabled(true);
}

uint32_t ShiftStateToMouseKeys(TShiftState shift) {
    uint32_t keys = 0;
    if (shift & ssShift) keys |= MK_SHIFT;
    if (shift & ssCtrl) keys |= MK_CONTROL;
    if (shift & ssLeft) keys |= MK_LBUTTON;
    if (shift & ssRight) keys |= MK_RBUTTON;
    if (shift & ssMiddle) keys |= MK_MBUTTON;
    return keys;
}

TlnfControlChildComponent::TlnfControlChildComponent(TControl* control, bool ownedByControlOwner)
    : TlnfComponent(ownedByControlOwner && control ? control->Owner() : nullptr) {
    // Virtual calls made in a constructor run this class's versions, not a subclass's override.
    Initialize();
    SetControl(control);
}

TlnfControlChildComponent::~TlnfControlChildComponent() {
    // Marked as destroying first, so IsDestroying is already true inside OnRemoveFromControl.
    Destroying();
    if (control_ && OnRemoveFromControl) OnRemoveFromControl(this);
}

// --- Cursors ----------------------------------------------------------------------------------

namespace {

constexpr int kCursorSize = 32;
// Key colour: pixels still fuchsia after drawing become transparent through the mask.
constexpr TColor kTransparent = clFuchsia;

// The standard arrow, black outline on white, with its tip at the top-left.
void DrawArrow(TCanvas& c) {
    const std::vector<TPoint> outline = {{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}};
    c.Brush().SetColor(clWhite);
    c.Pen().SetColor(clBlack);
    c.Polygon(outline);
}

// A solid triangle pointing in a direction (0 up, 1 down, 2 left, 3 right) with its tip at (x, y).
void DrawTriangle(TCanvas& c, int x, int y, int direction, int size = 5) {
    std::vector<TPoint> points;
    switch (direction) {
        // With its tip at (16, 8), size 4 and pointing up, the base corners are (12, 12) and (20,
        // 12).
        case 0: points = {{x, y}, {x - size, y + size}, {x + size, y + size}}; break;
        case 1: points = {{x, y}, {x - size, y - size}, {x + size, y - size}}; break;
        case 2: points = {{x, y}, {x + size, y - size}, {x + size, y + size}}; break;
        default: points = {{x, y}, {x - size, y - size}, {x - size, y + size}}; break;
    }
    c.Brush().SetColor(clBlack);
    c.Pen().SetColor(clBlack);
    c.Polygon(points);
}

void DrawDragBox(TCanvas& c, int x, int y) {
    c.Brush().SetColor(clWhite);
    c.Pen().SetColor(clBlack);
    c.Rectangle(x, y, x + 10, y + 8);
}

HCURSOR MakeCursor(TCursor id) {
    TBitmap colour;
    colour.SetPixelFormat(TPixelFormat::pf24bit);
    colour.SetSize(kCursorSize, kCursorSize);
    TCanvas& c = colour.Canvas();
    c.Brush().SetColor(kTransparent);
    c.FillRect({0, 0, kCursorSize, kCursorSize});
    // The hot spot defaults to the top-left corner, the arrow tip; centred cursors move it to (16,
    // 16).
    uint32_t hotX = 0, hotY = 0;
    const int mid = kCursorSize / 2;
    switch (id) {
        case crlnfDrag:
            DrawArrow(c);
            DrawDragBox(c, 10, 18);
            break;
        case crlnfDragCopy:
            DrawArrow(c);
            DrawDragBox(c, 10, 18);
            c.Brush().SetColor(clBlack);
            // Two black bars form a plus sign inside the drag box drawn at (10, 18).
            c.FillRect({14, 21, 17, 22});
            c.FillRect({15, 20, 16, 23});
            break;
        case crlnfMultiDrag:
            DrawArrow(c);
            DrawDragBox(c, 12, 20);
            DrawDragBox(c, 9, 17);
            break;
        case crlnfRemove:
            DrawArrow(c);
            c.Pen().SetColor(clBlack);
            c.MoveTo(12, 18);
            c.LineTo(20, 26);
            c.MoveTo(20, 18);
            c.LineTo(12, 26);
            break;
        case crlnfNoDrop:
            hotX = hotY = mid;
            c.Brush().SetColor(clWhite);
            c.Pen().SetColor(clBlack);
            Ellipse(c.Handle(), mid - 8, mid - 8, mid + 8, mid + 8);
            c.MoveTo(mid - 6, mid - 6);
            c.LineTo(mid + 6, mid + 6);
            break;
        case crlnfColorPicker:
            // The hot spot is the bottom-left pixel (0, 31), where the three slanted lines of the
            // shaft start.
            hotY = kCursorSize - 1;
            c.Pen().SetColor(clBlack);
            for (int i = 0; i < 3; ++i) {
                c.MoveTo(i, kCursorSize - 1);
                c.LineTo(14 + i, kCursorSize - 15);
            }
            c.Brush().SetColor(clBlack);
            c.FillRect({14, 10, 20, 16});
            break;
        case crlnfVertSize:
            hotX = hotY = mid;
            c.Brush().SetColor(clBlack);
            c.FillRect({mid - 8, mid - 1, mid + 8, mid + 1});
            DrawTriangle(c, mid, mid - 8, 0, 4);
            DrawTriangle(c, mid, mid + 8, 1, 4);
            break;
        case crlnfHorzSize:
            hotX = hotY = mid;
            c.Brush().SetColor(clBlack);
            c.FillRect({mid - 1, mid - 8, mid + 1, mid + 8});
            DrawTriangle(c, mid - 8, mid, 2, 4);
            DrawTriangle(c, mid + 8, mid, 3, 4);
            break;
        default: {
            // The scroll cursors: a centre dot and the arrows of their directions.
            hotX = hotY = mid;
            c.Brush().SetColor(clBlack);
            c.FillRect({mid - 1, mid - 1, mid + 2, mid + 2});
            // Full scroll gets all four arrows, the horizontal and vertical ids a pair each, and
            // the single-direction ids one arrow each.
            const bool up = id == crlnfFullScroll || id == crlnfVerScroll || id == crlnfUpScroll;
            const bool down = id == crlnfFullScroll || id == crlnfVerScroll || id == crlnfDownScroll;
            const bool left = id == crlnfFullScroll || id == crlnfHorScroll || id == crlnfLeftScroll;
            const bool right = id == crlnfFullScroll || id == crlnfHorScroll || id == crlnfRightScroll;
            if (up) DrawTriangle(c, mid, mid - 12, 0);
            if (down) DrawTriangle(c, mid, mid + 12, 1);
            if (left) DrawTriangle(c, mid - 12, mid, 2);
            if (right) DrawTriangle(c, mid + 12, mid, 3);
            break;
        }
    }
    TBitmap mask;
    mask.SetMonochrome(true);
    mask.SetSize(kCursorSize, kCursorSize);
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            // Under a Windows cursor, a white mask pixel over a black colour pixel leaves the
            // screen unchanged, and a black mask pixel shows the drawn colour.
            const bool transparent = c.Pixels(x, y) == kTransparent;
            mask.Canvas().SetPixels(x, y, transparent ? clWhite : clBlack);
            if (transparent) c.SetPixels(x, y, clBlack);
        }
    ICONINFO info;
    info.fIcon = false;
    info.xHotspot = hotX;
    info.yHotspot = hotY;
    info.hbmMask = mask.Handle();
    info.hbmColor = colour.Handle();
    // fIcon false makes a cursor, so the hot spot fields are used.
    return CreateIconIndirect(&info);
}

}  // namespace

void RegisterLibraryCursors() {
    // Covers ids 2100 to 2114, all fifteen library cursors; crlnfHand is the system hand and is
    // not drawn.
    for (TCursor id = crlnfDragCopy; id <= crlnfColorPicker; ++id) Screen().SetCursors(id, MakeCursor(id));
}
