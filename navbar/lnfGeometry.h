// Rectangle arithmetic, the persistent rectangle and the region object that every painter uses.
// Rectangles are left, top, right, bottom with right and bottom exclusive.
#pragma once
#include <cstdint>
#include "graphics/Graphics.h"
#include "graphics/Regions.h"
#include "rtl/Classes.h"

int32_t RectWidth(const TRect& r);
int32_t RectHeight(const TRect& r);
TRect RectGrow(const TRect& r, int32_t dx, int32_t dy);
TRect RectGrow4(const TRect& r, int32_t dl, int32_t dt, int32_t dr, int32_t db);
bool RectSame(const TRect& a, const TRect& b);
TRect RectShift(const TRect& r, int32_t dx, int32_t dy);
TRect RectWithHeight(const TRect& r, int32_t h);
TRect RectWithWidth(const TRect& r, int32_t w);
TRect RectAtLeft(const TRect& r, int32_t x);
TRect RectAtLeftWidth(const TRect& r, int32_t x, int32_t w);
TRect RectAtRightWidth(const TRect& r, int32_t x, int32_t w);
TRect RectCentre(const TRect& r, int32_t w, int32_t h);
TRect RectCentre(const TRect& r, const TSize& size);
// Shrinks r by the four margins given as a rectangle.
TRect RectInside(const TRect& r, const TRect& margins);
TSize MakeSize(int32_t cx, int32_t cy);
// The middle of a and b rounded down (toward minus infinity).
int32_t RangeCentre(int32_t a, int32_t b);
bool RectIsEmpty(const TRect& r);
bool RectContains(const TRect& r, const TPoint& p);

// The rectangle 0, 0, 0, 0 where no rectangle is meant.
extern const TRect EmptyRect;

// A rectangle that a form stream can name; OnChange fires once per actual change.
class TlnfRect : public TPersistent {
public:
    explicit TlnfRect(TPersistent* owner = nullptr) : owner_(owner) {}
    std::string ClassName() const override { return "TlnfRect"; }
    TPersistent* Owner() const { return owner_; }
    // Copies the rectangle from another TlnfRect; any other source is ignored.
    void Assign(const TPersistent& source) override;

    const TRect& Rect() const { return rect_; }
    void SetRect(const TRect& r);
    // Index 0 left, 1 top, 2 right, 3 bottom.
    int32_t Value(int index) const;
    void SetValue(int index, int32_t value);
    int32_t Left() const { return rect_.Left; }
    int32_t Top() const { return rect_.Top; }
    int32_t Right() const { return rect_.Right; }
    int32_t Bottom() const { return rect_.Bottom; }
    void SetLeft(int32_t v) { SetValue(0, v); }
    void SetTop(int32_t v) { SetValue(1, v); }
    void SetRight(int32_t v) { SetValue(2, v); }
    void SetBottom(int32_t v) { SetValue(3, v); }

    TNotifyEvent OnChange;

private:
    TPersistent* owner_;
    TRect rect_;
};

enum class RegionCombineMode { Copy, Add, Subtract, Intersect };

// Owns one region handle.
class TlnfRegion : public TObject {
public:
    TlnfRegion();
    explicit TlnfRegion(HRGN handle);
    explicit TlnfRegion(const TRect& r);
    TlnfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
    ~TlnfRegion() override;
    TlnfRegion(const TlnfRegion&) = delete;
    TlnfRegion& operator=(const TlnfRegion&) = delete;

    HRGN Handle() const { return handle_; }
    // Combines other into this region; with freeOther the other object is deleted afterwards
    // (it must then have been made with new, as the clip-region calls do).
    void Combine(TlnfRegion& other, RegionCombineMode mode, bool freeOther = false);
    void Offset(int32_t dx, int32_t dy);
    TRect Box() const;

private:
    HRGN handle_ = nullptr;
};
