/*
 * Implements the rectangle helpers as pure functions that return new values. It also implements a
 * persistent rectangle whose every write goes through SetRect, so OnChange fires once per real
 * change, and a region object that deletes its handle when destroyed. A static object registers
 * TlnfRect by name for form streams while the library is loaded.
 */
#include "navbar/lnfGeometry.h"

#include "rtl/ClassRegistry.h"

const TRect EmptyRect{0, 0, 0, 0};

int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }
// Moves each side outward: 10,10,20,20 grown by 2 and 1 gives 8,9,22,21; negative amounts shrink.
TRect RectGrow(const TRect& r, int32_t dx, int32_t dy) { return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy}; }
TRect RectGrow4(const TRect& r, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    return {r.Left - dl, r.Top - dt, r.Right + dr, r.Bottom + db};
}
bool RectSame(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
TRect RectShift(const TRect& r, int32_t dx, int32_t dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }
TRect RectWithHeight(const TRect& r, int32_t h) { return {r.Left, r.Top, r.Right, r.Top + h}; }
TRect RectWithWidth(const TRect& r, int32_t w) { return {r.Left, r.Top, r.Left + w, r.Bottom}; }
TRect RectAtLeft(const TRect& r, int32_t x) { return {x, r.Top, x + RectWidth(r), r.Bottom}; }
TRect RectAtLeftWidth(const TRect& r, int32_t x, int32_t w) { return {x, r.Top, x + w, r.Bottom}; }
TRect RectAtRightWidth(const TRect& r, int32_t x, int32_t w) { return {x - w, r.Top, x, r.Bottom}; }
TRect RectCentre(const TRect& r, int32_t w, int32_t h) {
    // Division truncates: centring width 4 in 0..10 gives 3..7, and in 0..9 gives 2..6.
    int32_t left = (r.Left + r.Right - w) / 2;
    int32_t top = (r.Top + r.Bottom - h) / 2;
    return {left, top, left + w, top + h};
}
TRect RectCentre(const TRect& r, const TSize& size) { return RectCentre(r, size.cx, size.cy); }
TRect RectInside(const TRect& r, const TRect& m) {
    return {r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
}
TSize MakeSize(int32_t cx, int32_t cy) { return TSize{cx, cy}; }
int32_t RangeCentre(int32_t a, int32_t b) {
    int32_t sum = a + b;
    // Integer division truncates toward zero, so a non-positive sum has one subtracted first: a =
    // -3, b = 0 gives (-4)/2 = -2, while a sum of 0 gives (-1)/2 = 0.
    return sum <= 0 ? (sum - 1) / 2 : sum / 2;
}
bool RectIsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
bool RectContains(const TRect& r, const TPoint& p) {
    // Right and bottom are outside: 0,0,10,10 does not contain (10, 5).
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

void TlnfRect::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TlnfRect*>(&source)) SetRect(other->rect_);
}

void TlnfRect::SetRect(const TRect& r) {
    // Equal rectangles return early, so OnChange only sees real changes.
    if (RectSame(r, rect_)) return;
    rect_ = r;
    if (OnChange) OnChange(this);
}

int32_t TlnfRect::Value(int index) const {
    switch (index) {
        case 0: return rect_.Left;
        case 1: return rect_.Top;
        case 2: return rect_.Right;
        default: return rect_.Bottom;
    }
}

void TlnfRect::SetValue(int index, int32_t value) {
    // Works on a copy, so writing the value already held fires no OnChange.
    TRect r = rect_;
    switch (index) {
        case 0: r.Left = value; break;
        case 1: r.Top = value; break;
        case 2: r.Right = value; break;
        default: r.Bottom = value; break;
    }
    SetRect(r);
}

TlnfRegion::TlnfRegion() : handle_(CreateRectRgn(0, 0, 0, 0)) {}
// Takes ownership of the handle; the destructor deletes it.
TlnfRegion::TlnfRegion(HRGN handle) : handle_(handle) {}
TlnfRegion::TlnfRegion(const TRect& r) : handle_(CreateRectRgnIndirect(r)) {}
TlnfRegion::TlnfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : handle_(CreateRectRgn(left, top, right, bottom)) {}
TlnfRegion::~TlnfRegion() {
    if (handle_) DeleteObject(handle_);
}

void TlnfRegion::Combine(TlnfRegion& other, RegionCombineMode mode, bool freeOther) {
    static constexpr int kModes[] = {RGN_COPY, RGN_OR, RGN_DIFF, RGN_AND};
    // Indexed by the enum's order: Copy, Add, Subtract and Intersect map to copy, union,
    // difference and intersection.
    int gdiMode = kModes[int(mode)];
    // Copy replaces this region with other; the other modes combine in place, and Subtract keeps
    // this minus other.
    if (gdiMode == RGN_COPY)
        CombineRgn(handle_, other.handle_, nullptr, RGN_COPY);
    else
        CombineRgn(handle_, handle_, other.handle_, gdiMode);
    if (freeOther) delete &other;
}

void TlnfRegion::Offset(int32_t dx, int32_t dy) { OffsetRgn(handle_, dx, dy); }

TRect TlnfRegion::Box() const {
    TRect box;
    GetRgnBox(handle_, &box);
    return box;
}

namespace {
// Form streams name TlnfRect, so the class is known while the library is loaded.
struct TlnfRectRegistration {
    // Registers the class at static initialisation, and the destructor removes it at unload.
    TlnfRectRegistration() { RegisterClass<TlnfRect>("TlnfRect"); }
    ~TlnfRectRegistration() { UnRegisterClass("TlnfRect"); }
} rectRegistration;
}  // namespace
