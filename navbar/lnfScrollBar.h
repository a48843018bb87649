// The library's own scroll bar: parts painted by its look-and-feel's painter, arrow and page
// auto-repeat, thumb dragging with a snap-back zone, and hot tracking.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "forms/Controls.h"
#include "navbar/lnfControls.h"
#include "navbar/lnfLookAndFeels.h"
#include "navbar/lnfScrollTypes.h"
#include "navbar/nbThemeManager.h"


class TlnfScrollBar;

// Where the parts of a scroll bar lie (client coordinates; empty when absent).
class TlnfScrollBarViewInfo : public TObject {
public:
    // The view info keeps a reference to its scroll bar and reads the bar's private range fields
    // through friendship. The bar owns it through viewInfo_, so it never outlives the bar.
    explicit TlnfScrollBarViewInfo(TlnfScrollBar& scrollBar) : scrollBar_(scrollBar) {}
    // Calculate places the buttons and then calls CalculateThumb. CalculateThumb places the thumb
    // and page areas. CalculatePageAreas only refits the page areas to the current Thumb, which
    // the thumb drag relies on.
    void Calculate();
    void CalculateThumb();
    void CalculatePageAreas();
    // Position for the thumb's present place.
    int32_t PositionFromThumb() const;
    // Length in pixels between the two arrow buttons, along the bar.
    int32_t TrackLength() const;

    // Thumb is moved directly while dragging, so it can differ from the layout for the position
    // until the press ends. PageBefore and PageAfter are empty whenever Thumb is.
    TRect LineBefore, LineAfter, Thumb, PageBefore, PageAfter;
    // Replaced by the painter's value in the constructor and on every look-and-feel or theme
    // change. CalculateThumb uses it only when the page size is not zero.
    int32_t MinThumbSize = 8;

private:
    TlnfScrollBar& scrollBar_;
};

class TlnfScrollBar : public TCustomControl {
public:
    explicit TlnfScrollBar(TComponent* owner = nullptr);
    ~TlnfScrollBar() override;
    std::string ClassName() const override { return "TlnfScrollBar"; }

    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind kind);
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t PageSize() const { return pageSize_; }
    int32_t Position() const { return position_; }
    // Every setter goes through UpdateScrollParams, so it validates and may throw. For example,
    // SetMax(5) with a page size of 10 throws and changes nothing.
    void SetMin(int32_t value) { UpdateScrollParams(value, max_, true, pageSize_, position_); }
    void SetMax(int32_t value) { UpdateScrollParams(min_, value, true, pageSize_, position_); }
    void SetPageSize(int32_t value) { UpdateScrollParams(min_, max_, true, value, position_); }
    void SetPosition(int32_t value) { UpdateScrollParams(min_, max_, true, pageSize_, value); }
    int16_t SmallChange() const { return smallChange_; }
    int16_t LargeChange() const { return largeChange_; }
    // Steps below 1 become 1, so arrow and page presses always move the position unless it is
    // clamped.
    void SetSmallChange(int16_t value) { smallChange_ = value < 1 ? int16_t(1) : value; }
    void SetLargeChange(int16_t value) { largeChange_ = value < 1 ? int16_t(1) : value; }
    bool UnlimitedTracking() const { return unlimitedTracking_; }
    void SetUnlimitedTracking(bool value) { unlimitedTracking_ = value; }
    TlnfLookAndFeel& LookAndFeel() { return *lookAndFeel_; }
    void SetLookAndFeel(const TlnfLookAndFeel& value) { lookAndFeel_->Assign(value); }
    const TlnfCustomLookAndFeelPainter& Painter() const { return lookAndFeel_->PainterFor(ThemedObjectKind::ScrollBar); }
    // Raises EInvalidOperation "Scrollbar property out of range" when max < min or max < page size.
    void UpdateScrollParams(int32_t min, int32_t max, bool redraw, int32_t pageSize, int32_t position);
    // scTrack stores the position without OnChange. Every other code that changes the position
    // goes through UpdateScrollParams and raises OnChange.
    void ApplyScrollCode(TScrollCode code);
    TlnfScrollPart ScrollPartAt(const TPoint& p) const;
    const TlnfScrollBarViewInfo& ViewInfo() const { return *viewInfo_; }
    TlnfScrollPart PressedPart() const { return pressedPart_; }
    TlnfScrollPart HotPart() const { return hotPart_; }
    const TlnfTimer& Timer() const { return *timer_; }
    // The off-screen picture of the last paint.
    TBitmap& Buffer() { return *buffer_; }

    void SetBounds(int left, int top, int width, int height) override;
    void SetEnabled(bool value) override;
    void SetVisible(bool value) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    // Cancelling the mouse mode ends any press the same way as a button release.
    void CancelMode() override { CancelPress(); }
    // Draws every part into the off-screen bitmap.
    void DrawParts(TlnfCanvas& c);

    // Raised only when UpdateScrollParams stores a new position.
    TNotifyEvent OnChange;
    // The handler may rewrite the position; ApplyScrollCode clamps the result to min..max.
    TScrollEvent OnScroll;

protected:
    void Paint() override;
    virtual void Change();
    virtual void Scroll(TScrollCode code, int32_t& position);
    void SysColorChange() override;
    void ParentEnabledChanged() override;

private:
    friend class TlnfScrollBarViewInfo;
    void EnabledWithParentsChanged();
    bool Horizontal() const { return kind_ == TScrollBarKind::sbHorizontal; }
    TlnfButtonState PartState(TlnfScrollPart part) const;
    void TimerTick();
    void CancelPress();
    void StepPressedPart();
    void LookAndFeelChanged();
    void ThemeChanged();
    void Recalculate();

    TScrollBarKind kind_ = TScrollBarKind::sbHorizontal;
    // A page size of 0 gives a thumb of the fixed system length, and a non-zero one gives a
    // proportional thumb.
    int32_t min_ = 0, max_ = 100, pageSize_ = 0, position_ = 0;
    int16_t smallChange_ = 1, largeChange_ = 1;
    bool unlimitedTracking_ = false;
    std::unique_ptr<TBitmap> buffer_;
    std::unique_ptr<TlnfCanvas> bufferCanvas_;
    std::unique_ptr<TlnfLookAndFeel> lookAndFeel_;
    std::unique_ptr<TlnfScrollBarViewInfo> viewInfo_;
    std::unique_ptr<TlnfTimer> timer_;
    std::unique_ptr<TnbThemeChangedNotificator> themeNotificator_;
    // pressedPart_ holds the part from the left-button press until the press ends. hotPart_ is the
    // part under the pointer, and for arrows and pages it must equal pressedPart_ to draw pressed.
    TlnfScrollPart pressedPart_ = sbpNone, hotPart_ = sbpNone;
    bool captured_ = false;
    // Taken at a thumb press and read by MouseMove for the whole drag.
    TPoint dragMouse_, dragThumbTopLeft_;
    // Last mouse point seen by MouseDown or MouseMove, in client coordinates.
    TPoint lastMouse_;
    int32_t dragPosition_ = 0;
};
