// Two companions of the navigation bar: the wrapper through which views that scroll their whole
// content drive a look-and-feel scroll bar at the bar's right edge, and the pop-up hint window.
#pragma once
#include <cstdint>
#include <memory>
#include "navbar/lnfScrollBar.h"
#include "navbar/nbNavBarBase.h"

class TnbNavBarScrollBar {
public:
    TnbNavBarScrollBar(TnbCustomNavBar& bar, TScrollBarKind kind);
    ~TnbNavBarScrollBar();
    TnbNavBarScrollBar(const TnbNavBarScrollBar&) = delete;
    TnbNavBarScrollBar& operator=(const TnbNavBarScrollBar&) = delete;

    TScrollBarKind Kind() const { return kind_; }
    TlnfScrollBar& Control() const { return *control_; }

    // Back to 0 .. 100 with no page at position 0, hidden.
    void Reset();
    // Raises EInvalidOperation "Scrollbar property out of range" when max < min or max < page; the
    // position is clamped to min .. max - page.
    void SetScrollParams(int32_t min, int32_t max, int32_t page, int32_t position);
    // Moves by a scroll code; position returns the new position as computed, before clamping.
    void Scroll(TObject* sender, TScrollCode code, int32_t& position);

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Page() const { return page_; }
    int32_t Position() const { return position_; }
    void SetPosition(int32_t position) { SetScrollParams(min_, max_, page_, position); }
    int32_t LargeChange() const { return largeChange_; }
    int32_t SmallChange() const { return smallChange_; }
    void SetSmallChange(int32_t value) { smallChange_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int Width() const;

    TScrollEvent OnScroll;

private:
    TnbCustomNavBar& bar_;
    TScrollBarKind kind_;
    std::unique_ptr<TlnfScrollBar> control_;
    int32_t min_ = 0, max_ = 100, page_ = 0, position_ = 0;
    bool visible_ = false;
    int32_t largeChange_ = 0;
    int32_t smallChange_ = 1;
};

// The rectangle moved so that it lies inside the desktop: first off the right and bottom edges,
// then back past the left and top ones.
TRect KeepHintInside(const TRect& rect, const TRect& desktop);

class TnbNavBarHintWindow : public TCustomControl {
public:
    explicit TnbNavBarHintWindow(TComponent* owner = nullptr) : TCustomControl(owner) {}
    std::string ClassName() const override { return "TnbNavBarHintWindow"; }
    // Shows the text at the rectangle (screen coordinates), kept inside the desktop.
    void ShowHint(const WideString& text, const TRect& rect);
};
