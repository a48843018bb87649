/*
 * Lays out and drives a painted scroll bar. TlnfScrollBarViewInfo turns the bar's size and its
 * min, max, page size and position into rectangles for the two arrow buttons, the thumb and the
 * two page areas. TlnfScrollBar hit-tests the mouse against those rectangles with ScrollPartAt.
 * Each step goes through ApplyScrollCode, which clamps the position, lets OnScroll change it and
 * then stores it, through UpdateScrollParams or, while tracking, directly. A timer repeats arrow
 * and page presses, a thumb drag moves the Thumb rectangle and derives the position from it, and
 * painting draws every part into an off-screen bitmap before copying it to the screen.
 */
#include "navbar/lnfScrollBar.h"

#include <algorithm>

#include "rtl/SysUtils.h"

namespace {
// Timer intervals: the first repeat waits kFirstRepeat and later ones kNextRepeats. TimerTick
// tells the two phases apart by comparing the current interval with kFirstRepeat, so the two
// values must differ.
constexpr uint32_t kFirstRepeat = 400, kNextRepeats = 60;
// The zone around the bar inside which the thumb follows the mouse.
constexpr int32_t kZoneAlong = 34, kZoneAcross = 136;
}  // namespace

// --- Layout ---------------------------------------------------------------------------------

int32_t TlnfScrollBarViewInfo::TrackLength() const {
    // The track is the space between the two arrow buttons. For example, a horizontal bar 121 wide
    // with 17-pixel buttons has LineBefore.Right 17 and LineAfter.Left 104, so the track is 87
    // long.
    return scrollBar_.Horizontal() ? LineAfter.Left - LineBefore.Right : LineAfter.Top - LineBefore.Bottom;
}

// Sets the buttons first, because the thumb and page areas are placed between them; CalculateThumb
// therefore has to run after this.
void TlnfScrollBarViewInfo::Calculate() {
    const int32_t width = scrollBar_.Width(), height = scrollBar_.Height();
    if (scrollBar_.Horizontal()) {
        // Buttons are square at the system arrow size but never more than half the bar. On a bar
        // 20 wide, each button takes 10 and the track is empty, so CalculateThumb finds no room
        // for a thumb.
        const int32_t a = std::min(GetSystemMetrics(SM_CYHSCROLL), width / 2);
        LineBefore = {0, 0, a, height};
        LineAfter = {width - a, 0, width, height};
    } else {
        const int32_t a = std::min(GetSystemMetrics(SM_CXVSCROLL), height / 2);
        LineBefore = {0, 0, width, a};
        LineAfter = {0, height - a, width, height};
    }
    CalculateThumb();
}

// Both early returns below leave the thumb and the page areas empty. ScrollPartAt and DrawParts
// read that emptiness as "no thumb".
void TlnfScrollBarViewInfo::CalculateThumb() {
    Thumb = EmptyRect;
    // Clears the page areas now, so that a return before the thumb is placed cannot leave stale
    // page rectangles.
    CalculatePageAreas();
    // A bar that is disabled by itself or through a parent shows no thumb at all.
    if (!scrollBar_.EnabledWithParents()) return;
    const TlnfScrollBar& s = scrollBar_;
    const bool horizontal = s.Horizontal();
    const int32_t length = TrackLength();
    const int32_t start = horizontal ? LineBefore.Right : LineBefore.Bottom;
    int32_t thumb = 0, offset = 0;
    // With a page size, the thumb is proportional. Example: min 0, max 99, page 10, track 87 gives
    // thumb MulDiv(10, 87, 100) = 9, which is raised to MinThumbSize if smaller. Then d = 99 - 0 -
    // 10 + 1 = 90, and position 45 gives offset MulDiv(78, 45, 90) = 39.
    if (s.pageSize_ != 0) {
        thumb = std::min(length, MulDiv(s.pageSize_, length, s.max_ - s.min_ + 1));
        // No thumb when the track cannot hold the smallest thumb, or when min equals max and there
        // is nothing to scroll.
        if (length < MinThumbSize || s.max_ == s.min_) return;
        thumb = std::max(thumb, MinThumbSize);
        const int32_t d = s.max_ - s.min_ - s.pageSize_ + 1;
        // Capping position - min at d keeps the thumb inside the track. A position between max -
        // pageSize + 1 and max puts the thumb at the far end.
        if (d > 0) offset = MulDiv(length - thumb, std::min(s.position_ - s.min_, d), d);
    } else {
        // Without a page size, the thumb has the fixed system length and its offset runs linearly
        // over min..max.
        thumb = GetSystemMetrics(horizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
        if (length < thumb) return;
        if (length - thumb > 0 && s.max_ != s.min_) offset = MulDiv(length - thumb, s.position_ - s.min_, s.max_ - s.min_);
    }
    if (horizontal) Thumb = {start + offset, 0, start + offset + thumb, s.Height()};
    else Thumb = {0, start + offset, s.Width(), start + offset + thumb};
    // Recomputed now that the thumb is known. The call at the top only cleared them.
    CalculatePageAreas();
}

// The page areas fill the track between the buttons and the thumb. With no thumb they stay empty,
// so the bare track is neither hit-tested nor painted as page areas.
void TlnfScrollBarViewInfo::CalculatePageAreas() {
    if (RectIsEmpty(Thumb)) {
        PageBefore = PageAfter = EmptyRect;
        return;
    }
    if (scrollBar_.Horizontal()) {
        PageBefore = {LineBefore.Right, 0, Thumb.Left, scrollBar_.Height()};
        PageAfter = {Thumb.Right, 0, LineAfter.Left, scrollBar_.Height()};
    } else {
        PageBefore = {0, LineBefore.Bottom, scrollBar_.Width(), Thumb.Top};
        PageAfter = {0, Thumb.Bottom, scrollBar_.Width(), LineAfter.Top};
    }
}

// The inverse of CalculateThumb. The range is cut by pageSize - 1, so the thumb at the far end
// maps to max - pageSize + 1. Example: 0..99 with page 10 gives range 90; with 78 free pixels and
// the thumb moved 39, the result is 0 + MulDiv(90, 39, 78) = 45.
int32_t TlnfScrollBarViewInfo::PositionFromThumb() const {
    const TlnfScrollBar& s = scrollBar_;
    const int32_t range = s.max_ - s.min_ - (s.pageSize_ > 0 ? s.pageSize_ - 1 : 0);
    const bool horizontal = s.Horizontal();
    const int32_t thumbLength = horizontal ? RectWidth(Thumb) : RectHeight(Thumb);
    const int32_t free = TrackLength() - thumbLength;
    // A thumb that fills the track, or a missing thumb in a zero-length track, can only mean the
    // minimum.
    if (free <= 0) return s.min_;
    const int32_t moved = horizontal ? Thumb.Left - LineBefore.Right : Thumb.Top - LineBefore.Bottom;
    return s.min_ + MulDiv(range, moved, free);
}

// --- Control ----------------------------------------------------------------------------------

TlnfScrollBar::TlnfScrollBar(TComponent* owner) : TCustomControl(owner) {
    // The buffer and the view info are made before SetBounds below. SetBounds skips its resize
    // while buffer_ is null and calls viewInfo_->Calculate.
    buffer_ = std::make_unique<TBitmap>();
    buffer_->SetPixelFormat(TPixelFormat::pf24bit);
    bufferCanvas_ = std::make_unique<TlnfCanvas>(buffer_->Canvas());
    lookAndFeel_ = std::make_unique<TlnfLookAndFeel>(this);
    // A look-and-feel change re-reads the painter's minimum thumb size and redoes the layout.
    lookAndFeel_->OnLookAndFeelChanged = [this](TlnfLookAndFeel*, TlnfLookAndFeelValues) { LookAndFeelChanged(); };
    viewInfo_ = std::make_unique<TlnfScrollBarViewInfo>(*this);
    themeNotificator_ = std::make_unique<TnbThemeChangedNotificator>();
    themeNotificator_->OnThemeSwitch = [this] { ThemeChanged(); };
    timer_ = std::make_unique<TlnfTimer>();
    // The timer is built disabled. Only MouseDown starts it, for arrow and page presses.
    timer_->SetEnabled(false);
    timer_->SetInterval(kFirstRepeat);
    timer_->SetOnTimer([this](TObject*) { TimerTick(); });
    // Must be set before the first Calculate, which SetBounds below triggers, because
    // CalculateThumb reads it.
    viewInfo_->MinThumbSize = Painter().MinThumbSize(!Horizontal());
    // The default size is 121 wide and one system horizontal scroll bar high.
    SetBounds(Left(), Top(), 121, GetSystemMetrics(SM_CYHSCROLL));
}

// The timer and the theme notifier hold callbacks that call into this control. They are released
// here, in the destructor body, before the members they would touch are destroyed.
TlnfScrollBar::~TlnfScrollBar() {
    Destroying();
    timer_.reset();
    themeNotificator_.reset();
}

void TlnfScrollBar::SetBounds(int left, int top, int width, int height) {
    // Compares with the old size before the base class applies the new one.
    const bool changed = width != Width() || height != Height();
    TCustomControl::SetBounds(left, top, width, height);
    // Only a real change to a non-empty size resizes the buffer and redoes the layout. buffer_ is
    // still null until the constructor has made it.
    if (changed && width > 0 && height > 0 && buffer_) {
        buffer_->SetSize(width, height);
        viewInfo_->Calculate();
    }
}

void TlnfScrollBar::SetKind(TScrollBarKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    // While the component is loading, only the layout is redone. Otherwise width and height swap
    // (121x17 becomes 17x121), and SetBounds recalculates.
    if (ComponentState() & csLoading) viewInfo_->Calculate();
    else SetBounds(Left(), Top(), Height(), Width());
    Invalidate();
}

void TlnfScrollBar::SetEnabled(bool value) {
    TCustomControl::SetEnabled(value);
    EnabledWithParentsChanged();
}

void TlnfScrollBar::ParentEnabledChanged() {
    TCustomControl::ParentEnabledChanged();
    EnabledWithParentsChanged();
}

// Disabled by itself or with its window, the bar drops its thumb and any press, as the window
// system's scroll bars do.
void TlnfScrollBar::EnabledWithParentsChanged() {
    // Calculate clears or restores the thumb, because CalculateThumb shows none when the bar is
    // disabled with its parents.
    viewInfo_->Calculate();
    if (!EnabledWithParents()) CancelPress();
    Invalidate();
}

void TlnfScrollBar::SetVisible(bool value) {
    TCustomControl::SetVisible(value);
    // A hidden bar ends any press, so the repeat timer stops and OnScroll gets its end codes.
    if (!value) CancelPress();
}

void TlnfScrollBar::UpdateScrollParams(int32_t min, int32_t max, bool redraw, int32_t pageSize, int32_t position) {
    // Checked before anything is stored, so a throw leaves the bar as it was. A page size of 0
    // always passes the page test unless max is negative.
    if (max < min || max < pageSize) throw EInvalidOperation("Scrollbar property out of range");
    // The position is clamped only to min..max and not to max - pageSize + 1. CalculateThumb caps
    // the thumb offset instead.
    position = std::clamp(position, min, max);
    // Identical values do nothing: no layout, no repaint and no OnChange.
    if (min == min_ && max == max_ && pageSize == pageSize_ && position == position_) return;
    min_ = min;
    max_ = max;
    pageSize_ = pageSize;
    // A new range or page size with the same position only moves and resizes the thumb. OnChange
    // is not raised.
    if (position == position_) {
        viewInfo_->CalculateThumb();
        if (redraw) Invalidate();
        return;
    }
    // Sets the control enabled through the base class only, so EnabledWithParentsChanged does not
    // run. The Calculate two lines down redoes the layout.
    if (!Enabled()) TCustomControl::SetEnabled(true);
    position_ = position;
    viewInfo_->Calculate();
    if (redraw) Invalidate();
    // OnChange follows the new layout, so a handler reading ViewInfo sees the new thumb.
    Change();
}

void TlnfScrollBar::Change() {
    if (OnChange) OnChange(this);
}

void TlnfScrollBar::Scroll(TScrollCode code, int32_t& position) {
    if (OnScroll) OnScroll(this, code, position);
}

// Steps, then clamps, then lets OnScroll rewrite the position, then clamps again. Example:
// position 95, max 100, large change 10 gives 105, which is clamped to 100 before OnScroll sees
// it. Codes that do not step (scPosition, scTrack, scEndScroll) pass the current position to
// OnScroll unchanged.
void TlnfScrollBar::ApplyScrollCode(TScrollCode code) {
    int32_t position = position_;
    switch (code) {
        case scLineUp: position -= smallChange_; break;
        case scLineDown: position += smallChange_; break;
        case scPageUp: position -= largeChange_; break;
        case scPageDown: position += largeChange_; break;
        case scTop: position = min_; break;
        case scBottom: position = max_; break;
        default: break;
    }
    position = std::clamp(position, min_, max_);
    Scroll(code, position);
    position = std::clamp(position, min_, max_);
    // OnScroll has already been raised here, even when the position ends up unchanged.
    if (position == position_) return;
    // Tracking stores the position without layout or OnChange, because the drag itself places the
    // thumb. The thumb is snapped to the position in CancelPress.
    if (code == scTrack) {
        position_ = position;
        Invalidate();
        return;
    }
    UpdateScrollParams(min_, max_, true, pageSize_, position);
}

// The buttons are tested first, so they win over the thumb and the page areas. With no thumb,
// every point on the track hits nothing.
TlnfScrollPart TlnfScrollBar::ScrollPartAt(const TPoint& p) const {
    if (!RectContains(ClientRect(), p)) return sbpNone;
    const TlnfScrollBarViewInfo& v = *viewInfo_;
    if (RectContains(v.LineBefore, p)) return sbpLineUp;
    if (RectContains(v.LineAfter, p)) return sbpLineDown;
    if (RectIsEmpty(v.Thumb)) return sbpNone;
    if (RectContains(v.Thumb, p)) return sbpThumbnail;
    if (RectContains(v.PageBefore, p)) return sbpPageUp;
    if (RectContains(v.PageAfter, p)) return sbpPageDown;
    return sbpNone;
}

// Only arrow and page parts step. The thumb and sbpNone do nothing here.
void TlnfScrollBar::StepPressedPart() {
    switch (pressedPart_) {
        case sbpLineUp: ApplyScrollCode(scLineUp); break;
        case sbpLineDown: ApplyScrollCode(scLineDown); break;
        case sbpPageUp: ApplyScrollCode(scPageUp); break;
        case sbpPageDown: ApplyScrollCode(scPageDown); break;
        default: break;
    }
}

void TlnfScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // Recorded for every button, because TimerTick hit-tests lastMouse_ to decide whether stepping
    // goes on.
    lastMouse_ = {x, y};
    if (button != TMouseButton::mbLeft) return;
    const TlnfScrollPart part = ScrollPartAt({x, y});
    if (part == sbpNone) return;
    captured_ = true;
    pressedPart_ = hotPart_ = part;
    // A thumb press keeps the press point, the position and the thumb's corner. MouseMove measures
    // the drag from them and restores dragPosition_ when the pointer leaves the zone.
    if (part == sbpThumbnail) {
        dragMouse_ = {x, y};
        dragPosition_ = position_;
        dragThumbTopLeft_ = {viewInfo_->Thumb.Left, viewInfo_->Thumb.Top};
        ApplyScrollCode(scTrack);
    } else {
        // Steps once at once. The timer then waits the longer first interval before repeating.
        StepPressedPart();
        timer_->SetInterval(kFirstRepeat);
        timer_->SetEnabled(true);
    }
    Invalidate();
}

void TlnfScrollBar::TimerTick() {
    // Stops the press if the capture is gone or the press is not on an arrow or a page area.
    if (!captured_ || pressedPart_ == sbpNone || pressedPart_ == sbpThumbnail) {
        CancelPress();
        return;
    }
    // After the first tick, repeats come at the shorter interval.
    if (timer_->Interval() == kFirstRepeat) timer_->SetInterval(kNextRepeats);
    StepPressedPart();
    // Page stepping stops once the thumb has come under the cursor.
    // The cursor is where the control last saw the mouse (it has the capture while pressed).
    timer_->SetEnabled(ScrollPartAt(lastMouse_) == pressedPart_);
}

void TlnfScrollBar::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    lastMouse_ = {x, y};
    // While dragging, the zone around the client rectangle decides whether the thumb follows the
    // mouse. With unlimited tracking, it always follows.
    if (pressedPart_ == sbpThumbnail) {
        const TRect client = ClientRect();
        const TRect zone = Horizontal() ? RectGrow(client, kZoneAlong, kZoneAcross) : RectGrow(client, kZoneAcross, kZoneAlong);
        if (unlimitedTracking_ || RectContains(zone, {x, y})) {
            // The offset is measured from the press point, not from the last move, so the thumb
            // goes to its starting place plus the offset.
            int32_t offset = Horizontal() ? x - dragMouse_.X : y - dragMouse_.Y;
            if (offset == 0) return;
            TlnfScrollBarViewInfo& v = *viewInfo_;
            const int32_t start = Horizontal() ? dragThumbTopLeft_.X : dragThumbTopLeft_.Y;
            const int32_t length = Horizontal() ? RectWidth(v.Thumb) : RectHeight(v.Thumb);
            const int32_t low = Horizontal() ? v.LineBefore.Right : v.LineBefore.Bottom;
            const int32_t high = (Horizontal() ? v.LineAfter.Left : v.LineAfter.Top) - length;
            // Clamps the thumb between the buttons. Example: track 17..104, thumb 9 gives high 95,
            // and a thumb that started at 56 moved by 50 stops at 95. std::max keeps the bounds
            // ordered when the thumb is longer than the track.
            const int32_t place = std::clamp(start + offset, low, std::max(low, high));
            if (Horizontal()) v.Thumb = {place, v.Thumb.Top, place + length, v.Thumb.Bottom};
            else v.Thumb = {v.Thumb.Left, place, v.Thumb.Right, place + length};
            v.CalculatePageAreas();
            Invalidate();
            const int32_t position = v.PositionFromThumb();
            // position_ is stored before scTrack, so ApplyScrollCode raises OnScroll with the new
            // position and changes it further only if the handler does.
            if (position != position_) position_ = position;
            ApplyScrollCode(scTrack);
        } else if (position_ != dragPosition_) {
            UpdateScrollParams(min_, max_, true, pageSize_, dragPosition_);
            ApplyScrollCode(scTrack);
        }
        return;
    }
    const TlnfScrollPart part = ScrollPartAt({x, y});
    // Arrow and page presses keep repeating only while the pointer is over the pressed part. The
    // timer pauses, and does not stop the press, when the pointer leaves.
    if (pressedPart_ != sbpNone) {
        timer_->SetEnabled(part == pressedPart_);
        return;
    }
    if (part != hotPart_) {
        hotPart_ = part;
        // The part under the pointer is tracked always, but it is repainted only for painters that
        // draw hot parts.
        if (Painter().HotTracksButtons()) Invalidate();
    }
}

void TlnfScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    captured_ = false;
    // CancelPress also clears captured_, so the assignment above has no further effect on it.
    CancelPress();
    // Re-read from the release point, because CancelPress set the hot part to none.
    hotPart_ = ScrollPartAt({x, y});
}

// Clears the capture flag before the early return, so TimerTick stops any later tick even when
// nothing is pressed.
void TlnfScrollBar::CancelPress() {
    captured_ = false;
    if (pressedPart_ == sbpNone) return;
    // A drag ends by storing the position of the thumb's place and reporting it as scPosition.
    // That reaches OnChange only if the OnScroll handler changes the position.
    if (pressedPart_ == sbpThumbnail) {
        const int32_t position = viewInfo_->PositionFromThumb();
        if (position != position_) position_ = position;
        ApplyScrollCode(scPosition);
    }
    timer_->SetEnabled(false);
    pressedPart_ = hotPart_ = sbpNone;
    // The pressed part is cleared before scEndScroll, so a handler sees no press in progress.
    ApplyScrollCode(scEndScroll);
    // Snaps the thumb to the final position, which a handler may have changed or which may differ
    // from the dragged place.
    viewInfo_->CalculateThumb();
    Invalidate();
}

void TlnfScrollBar::MouseEnter() {
    TCustomControl::MouseEnter();
    if (Painter().HotTracksButtons() || (pressedPart_ != sbpNone && pressedPart_ != sbpThumbnail)) Invalidate();
}

void TlnfScrollBar::MouseLeave() {
    TCustomControl::MouseLeave();
    // During a drag the thumb stays hot outside the bar. Otherwise clearing the hot part makes a
    // pressed arrow or page area draw as normal, because PartState needs it both pressed and hot.
    if (pressedPart_ != sbpThumbnail) hotPart_ = sbpNone;
    if (Painter().HotTracksButtons() || (pressedPart_ != sbpNone && pressedPart_ != sbpThumbnail)) Invalidate();
}

// Pressed needs the part both pressed and under the pointer. Hot is never shown at design time,
// and a disabled bar draws every part disabled.
TlnfButtonState TlnfScrollBar::PartState(TlnfScrollPart part) const {
    if (!EnabledWithParents()) return cbsDisabled;
    if (part == sbpThumbnail && !Painter().HotTracksButtons()) return cbsNormal;
    if (pressedPart_ != sbpNone) return part == pressedPart_ && part == hotPart_ ? cbsPressed : cbsNormal;
    return part == hotPart_ && !(ComponentState() & csDesigning) ? cbsHot : cbsNormal;
}

void TlnfScrollBar::DrawParts(TlnfCanvas& c) {
    const TlnfScrollBarViewInfo& v = *viewInfo_;
    const TlnfCustomLookAndFeelPainter& painter = Painter();
    const bool horizontal = Horizontal();
    // With no thumb, the whole client rectangle is painted as bare track first. The buttons are
    // then painted over it, so this order must stay.
    if (RectIsEmpty(v.Thumb)) painter.PaintScrollPart(c, horizontal, cbsNormal, sbpPageUp, ClientRect());
    else painter.PaintScrollPart(c, horizontal, PartState(sbpThumbnail), sbpThumbnail, v.Thumb);
    painter.PaintScrollPart(c, horizontal, PartState(sbpLineUp), sbpLineUp, v.LineBefore);
    painter.PaintScrollPart(c, horizontal, PartState(sbpLineDown), sbpLineDown, v.LineAfter);
    if (!RectIsEmpty(v.PageBefore)) painter.PaintScrollPart(c, horizontal, PartState(sbpPageUp), sbpPageUp, v.PageBefore);
    if (!RectIsEmpty(v.PageAfter)) painter.PaintScrollPart(c, horizontal, PartState(sbpPageDown), sbpPageDown, v.PageAfter);
}

void TlnfScrollBar::Paint() {
    // An empty buffer means the bar has never had a non-zero size.
    if (buffer_->Empty()) return;
    // Draws the whole bar off-screen and copies it in one go.
    DrawParts(*bufferCanvas_);
    const TRect all{0, 0, Width(), Height()};
    Canvas().CopyRect(all, buffer_->Canvas(), all);
}

void TlnfScrollBar::SysColorChange() {
    RefreshScrollTrackPatterns();
    TCustomControl::SysColorChange();
}

void TlnfScrollBar::Recalculate() {
    // The minimum thumb size depends on the painter and the orientation, so it is re-read before
    // the layout.
    viewInfo_->MinThumbSize = Painter().MinThumbSize(!Horizontal());
    viewInfo_->Calculate();
    Invalidate();
}

void TlnfScrollBar::LookAndFeelChanged() { Recalculate(); }

void TlnfScrollBar::ThemeChanged() {
    RefreshScrollTrackPatterns();
    Recalculate();
}
