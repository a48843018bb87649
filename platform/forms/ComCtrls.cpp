/*
 * Implements the up-down spin control, the track bar, the list view with its columns and items,
 * and tool buttons with their bar. The up-down control steps a clamped Position and mirrors it
 * into an associate control's text by hooking that control's WindowProc, reading typed text back
 * through ParseTypedInteger. The list view holds items in TListItems, or in owner-data mode keeps
 * only a count and a set of selected indexes, refilling one shared scratch item through OnData on
 * each fetch. List changes end in Refresh, which BeginUpdate/EndUpdate hold back and which sorts
 * before telling the native window. Tool buttons paint themselves, and the bar lays them out in a
 * row in AlignControls.
 */
#include "forms/ComCtrls.h"

#include <algorithm>

#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/WidgetSet.h"

namespace {

// A filled triangle pointing up, down, left or right, centred in rect.
void DrawArrow(TCanvas& canvas, const TRect& rect, int direction, TColor color) {
    // Centre and arm length: a 17 x 12 rect gives size 3, so the up case spans cx-3 to cx+3, with
    // its base 1 pixel below the centre and its apex 2 pixels above it.
    int cx = rect.Left + rect.Width() / 2;
    int cy = rect.Top + rect.Height() / 2;
    int size = std::max(1, std::min(rect.Width(), rect.Height()) / 4);
    std::vector<TPoint> points;
    // Direction 0 points up, 1 down, 2 left and any other value right.
    switch (direction) {
    case 0: points = {Point(cx - size, cy + size / 2), Point(cx + size, cy + size / 2), Point(cx, cy - size / 2 - 1)}; break;
    case 1: points = {Point(cx - size, cy - size / 2), Point(cx + size, cy - size / 2), Point(cx, cy + size / 2 + 1)}; break;
    case 2: points = {Point(cx + size / 2, cy - size), Point(cx + size / 2, cy + size), Point(cx - size / 2 - 1, cy)}; break;
    default: points = {Point(cx - size / 2, cy - size), Point(cx - size / 2, cy + size), Point(cx + size / 2 + 1, cy)}; break;
    }
    // Pen and brush share the colour so the polygon's outline and fill match.
    canvas.Pen().SetColor(color);
    canvas.Brush().SetColor(color);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Polygon(points);
}

// Puts a comma every three digits from the right, e.g. -1234567 gives "-1,234,567". The magnitude
// is taken in 64 bits so negating the smallest int cannot overflow.
WideString GroupThousands(int value) {
    std::string digits = std::to_string(value < 0 ? -int64_t(value) : int64_t(value));
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before digit i when the digits left from i on are a multiple of three: for
        // "1234567" that is before positions 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return UTF8Decode((value < 0 ? "-" : "") + grouped);
}

// A whole number as the user may type it: blanks around it, an optional minus sign, digits with
// or without group separators ("1,000", "1.000", "1 000"). Groups after a separator hold three
// digits, so a decimal fraction ("12.5", "29.97") is no whole number rather than 125 or 2997.
// False for anything else.
bool ParseTypedInteger(const WideString& text, int64_t& value) {
    // Only spaces and tabs are trimmed. The minus must sit right before the first digit, because a
    // blank after it fails the separator test while group is still 0.
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    bool negative = begin < end && text[begin] == u'-';
    if (negative) ++begin;
    int64_t result = 0;
    int digits = 0;
    int group = 0;          // digits since the last separator, or since the start
    bool grouped = false;   // a separator was seen
    for (size_t i = begin; i < end; ++i) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            // More than 12 digits is refused, which keeps result far inside int64; callers still
            // clamp it to their own range.
            if (++digits > 12) return false;
            ++group;
            result = result * 10 + (c - u'0');
        } else if ((c == u',' || c == u'.' || c == u' ' || c == u'\u00A0') && group > 0 && i + 1 < end) {
            // The first group may hold one to three digits and every later one exactly three:
            // "1234,567" fails here on its first group of four.
            if (grouped ? group != 3 : group > 3) return false;
            grouped = true;
            group = 0;
        } else {
            return false;
        }
    }
    // Traces: "1,000" gives groups of 1 and 3 and returns 1000; "12.5" ends on a group of 1 and
    // fails; a lone "-" has no digits and fails.
    if (digits == 0 || (grouped && group != 3)) return false;
    // value is written only on success; on failure the caller's variable keeps what it had.
    value = negative ? -result : result;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomUpDown

TCustomUpDown::TCustomUpDown(TComponent* owner) : TCustomControl(owner) {
    // Default size 17 x 25, whose two vertical halves are 12 and 13 pixels tall.
    SetBounds(0, 0, 17, 25);
    SetColor(clBtnFace);
}

// Detaching on destruction gives the associate its own window procedure back and drops the free
// notification, so the associate stops calling into this object.
TCustomUpDown::~TCustomUpDown() { SetAssociate(nullptr); }

// Position first takes up any number typed into the associate, so the value read here matches the
// text even before focus leaves it.
int TCustomUpDown::Position() const {
    ReadAssociate();
    return position_;
}

// Nothing changes without an associate or when its text is no whole number; the last position then
// stays. Min and Max may be either way round, so the clamp uses their ordered pair, and clamping
// in 64 bits brings a typed value beyond int range into Min..Max before narrowing.
void TCustomUpDown::ReadAssociate() const {
    int64_t typed = 0;
    if (!associate_ || !ParseTypedInteger(associate_->Text(), typed)) return;
    int64_t low = std::min(min_, max_);
    int64_t high = std::max(min_, max_);
    position_ = int(std::clamp(typed, low, high));
}

// Setting a limit re-clamps the current position, which also rewrites the associate's text.
void TCustomUpDown::SetMin(int value) {
    min_ = value;
    SetPosition(position_);
    Invalidate();
}

void TCustomUpDown::SetMax(int value) {
    max_ = value;
    SetPosition(position_);
    Invalidate();
}

// Example: Min 10, Max 0 and value 15 give position 10. The associate is updated even when the
// value was already in range.
void TCustomUpDown::SetPosition(int value) {
    int low = std::min(min_, max_);
    int high = std::max(min_, max_);
    value = std::clamp(value, low, high);
    position_ = value;
    UpdateAssociate();
}

// Switching grouping rewrites the associate's text at once, e.g. "1234" becomes "1,234".
void TCustomUpDown::SetThousands(bool value) {
    thousands_ = value;
    UpdateAssociate();
}

void TCustomUpDown::SetOrientation(TUDOrientation value) {
    if (value == orientation_) return;
    orientation_ = value;
    Invalidate();
}

// Attaching chains into the associate's WindowProc: the previous procedure is kept in
// associateWndProc_ and called first by AssociateWndProc. Detaching restores it before the pointer
// changes, so the control and its handler are swapped as a pair. The free notification lets
// Notification clear the pointer when the associate is destroyed.
void TCustomUpDown::SetAssociate(TWinControl* control) {
    if (control == associate_) return;
    if (associate_) {
        associate_->RemoveFreeNotification(this);
        associate_->WindowProc = std::move(associateWndProc_);
        associateWndProc_ = nullptr;
    }
    associate_ = control;
    if (associate_) {
        associate_->FreeNotification(this);
        associateWndProc_ = associate_->WindowProc;
        associate_->WindowProc = [this](TMessage& message) { AssociateWndProc(message); };
        // A new associate shows the current position right away.
        UpdateAssociate();
    }
}

void TCustomUpDown::AssociateWndProc(TMessage& message) {
    // The pointer is saved before the chained call because handling the message may detach or
    // replace the associate; the re-read then runs only if the same control is still attached.
    TWinControl* associate = associate_;
    associateWndProc_(message);
    // Leaving the associate shows what its text gave: a number out of range clamped, text that
    // is no number replaced by the position it left in place.
    if (message.Msg == CM_EXIT && associate_ == associate) {
        ReadAssociate();
        UpdateAssociate();
    }
}

void TCustomUpDown::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // The associate is being destroyed, so its WindowProc is not restored; the saved procedure is
    // just dropped.
    if (operation == TOperation::opRemove && component == associate_) {
        associate_ = nullptr;
        associateWndProc_ = nullptr;
    }
}

void TCustomUpDown::UpdateAssociate() {
    if (!associate_) return;
    // Text is grouped ("12,345") or plain ("12345"); SetText is skipped when the associate already
    // shows exactly that.
    WideString shown = thousands_ ? GroupThousands(position_) : UTF8Decode(std::to_string(position_));
    if (associate_->Text() != shown) associate_->SetText(shown);
}

void TCustomUpDown::Step(TUDBtnType button) {
    // OnChanging can veto the step by clearing allow; OnClick still fires for the pressed button
    // either way.
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (allow) {
        int low = std::min(min_, max_);
        int high = std::max(min_, max_);
        // Min above Max turns the arrows round.
        int direction = (button == TUDBtnType::btNext) == (min_ <= max_) ? 1 : -1;
        // The sum is 64-bit so it cannot overflow before the bounds test. Example: Min 0, Max 10,
        // position 10, Increment 1: btNext gives 11, which becomes 0 with Wrap and stays 10
        // without.
        int64_t next = int64_t(Position()) + int64_t(direction) * increment_;
        if (next > high) next = wrap_ ? low : high;
        if (next < low) next = wrap_ ? high : low;
        SetPosition(int(next));
    }
    if (OnClick) OnClick(this, button);
}

TRect TCustomUpDown::ButtonRect(TUDBtnType button) const {
    // Vertical: btNext is the top half. Horizontal: btNext is the right half and btPrev the left.
    // With an odd size the bottom or right part gets the extra pixel.
    if (orientation_ == TUDOrientation::udVertical) {
        int half = Height() / 2;
        return button == TUDBtnType::btNext ? Rect(0, 0, Width(), half) : Rect(0, half, Width(), Height());
    }
    int half = Width() / 2;
    return button == TUDBtnType::btNext ? Rect(half, 0, Width(), Height()) : Rect(0, 0, half, Height());
}

void TCustomUpDown::Paint() {
    TCanvas& canvas = Canvas();
    for (TUDBtnType button : {TUDBtnType::btNext, TUDBtnType::btPrev}) {
        TRect face = ButtonRect(button);
        // DrawButtonFace shrinks face to its inside, so the arrow is centred on a freshly computed
        // ButtonRect. A button draws sunken while pressed_ holds its enum value.
        DrawButtonFace(canvas, face, pressed_ == int(button));
        // Arrow codes for DrawArrow: up and down when vertical; right for btNext and left for
        // btPrev when horizontal.
        int direction = orientation_ == TUDOrientation::udVertical ? (button == TUDBtnType::btNext ? 0 : 1)
                                                                   : (button == TUDBtnType::btNext ? 3 : 2);
        DrawArrow(canvas, ButtonRect(button), direction, EnabledWithParents() ? clBtnText : clGrayText);
    }
}

void TCustomUpDown::EnabledChanged() {
    TCustomControl::EnabledChanged();
    ReleaseWhenDisabled();
}

void TCustomUpDown::ParentEnabledChanged() {
    TCustomControl::ParentEnabledChanged();
    ReleaseWhenDisabled();
}

// Disabled by itself or with its window, a held arrow comes up and stops repeating.
void TCustomUpDown::ReleaseWhenDisabled() {
    // Nothing to do while still enabled or when no arrow is held (pressed_ below 0).
    if (EnabledWithParents() || pressed_ < 0) return;
    pressed_ = -1;
    if (repeat_) repeat_->SetEnabled(false);
    Invalidate();
}

void TCustomUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // Only the left button on an enabled control presses an arrow; the base handler still runs for
    // every button.
    if (button != TMouseButton::mbLeft || !EnabledWithParents()) return;
    TRect next = ButtonRect(TUDBtnType::btNext);
    // Only the btNext rectangle is tested, so any other point counts as btPrev.
    bool onNext = x >= next.Left && x < next.Right && y >= next.Top && y < next.Bottom;
    TUDBtnType which = onNext ? TUDBtnType::btNext : TUDBtnType::btPrev;
    pressed_ = int(which);
    Invalidate();
    // The first step happens on the press itself, before any repeat.
    Step(which);
    // Held down, the button repeats: first after 400 ms, then every 100 ms.
    if (!repeat_) repeat_ = std::make_unique<TTimer>();
    repeat_->SetInterval(400);
    repeat_->OnTimer = [this](TObject*) {
        if (pressed_ < 0) return;
        repeat_->SetInterval(100);
        Step(TUDBtnType(pressed_));
    };
    repeat_->SetEnabled(true);
}

void TCustomUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // Releasing any mouse button ends the press and stops the repeat.
    pressed_ = -1;
    if (repeat_) repeat_->SetEnabled(false);
    Invalidate();
}

void TCustomUpDown::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    bool vertical = orientation_ == TUDOrientation::udVertical;
    // Only arrow keys along the orientation step: Up/Down when vertical, Right/Left when
    // horizontal. key is zeroed only for a key that stepped, so others pass on.
    if (key == (vertical ? VK_UP : VK_RIGHT)) Step(TUDBtnType::btNext);
    else if (key == (vertical ? VK_DOWN : VK_LEFT)) Step(TUDBtnType::btPrev);
    else return;
    key = 0;
}

// ---------------------------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(TComponent* owner) : TCustomControl(owner) {
    // Default size 150 x 45; the bar takes focus from Tab.
    SetBounds(0, 0, 150, 45);
    SetTabStop(true);
    SetColor(clBtnFace);
}

// Raising Min past Max pulls Max up with it, and SetMax pulls Min down, so min_ <= max_ holds
// after either setter, as std::clamp in SetPosition needs.
void TTrackBar::SetMin(int value) {
    min_ = value;
    if (max_ < min_) max_ = min_;
    SetPosition(position_);
    Invalidate();
}

void TTrackBar::SetMax(int value) {
    max_ = value;
    if (min_ > max_) min_ = max_;
    SetPosition(position_);
    Invalidate();
}

// A value out of range is clamped first, so SetPosition(1000) on a 0..10 bar ends at 10; an
// unchanged value neither repaints nor calls Changed.
void TTrackBar::SetPosition(int value) {
    value = std::clamp(value, min_, max_);
    if (value == position_) return;
    position_ = value;
    Invalidate();
    Changed();
}

void TTrackBar::SetFrequency(int value) {
    // Frequency is at least 1, so the automatic tick loop in Paint always advances.
    frequency_ = std::max(value, 1);
    Invalidate();
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
    if (value == orientation_) return;
    orientation_ = value;
    // The bar turns round with its size.
    SetBounds(Left(), Top(), Height(), Width());
    Invalidate();
}

void TTrackBar::SetTickMarks(TTickMark value) {
    tickMarks_ = value;
    Invalidate();
}

void TTrackBar::SetTickStyle(TTickStyle value) {
    tickStyle_ = value;
    Invalidate();
}

void TTrackBar::SetThumbLength(int value) {
    // The thumb is at least 4 pixels long.
    thumbLength_ = std::max(value, 4);
    Invalidate();
}

void TTrackBar::SetSliderVisible(bool value) {
    sliderVisible_ = value;
    Invalidate();
}

void TTrackBar::SetTick(int value) {
    // Only values strictly between Min and Max are kept, since Paint always draws ticks at both
    // ends; a value already present is not added twice, though the bar still repaints.
    if (value <= min_ || value >= max_) return;
    if (std::find(ticks_.begin(), ticks_.end(), value) == ticks_.end()) ticks_.push_back(value);
    Invalidate();
}

void TTrackBar::ClearTicks() {
    ticks_.clear();
    Invalidate();
}

// The channel runs along the bar, 8 pixels in from each end (room for half the thumb) and 4
// pixels thick, centred on the thumb; ticks go beside the thumb on the chosen sides.
TRect TTrackBar::ChannelRect() const {
    bool horizontal = orientation_ == TTrackBarOrientation::trHorizontal;
    int length = horizontal ? Width() : Height();
    // Ticks only below or right, or none, leave 4 pixels before the thumb; otherwise 8 leave room
    // for ticks above or left. Example: horizontal, 150 wide, thumb 20, ticks on top: centre 18
    // and channel (8, 16, 142, 20).
    int across = (tickMarks_ == TTickMark::tmBottomRight || tickStyle_ == TTickStyle::tsNone) ? 4 : 8;
    int centre = across + thumbLength_ / 2;
    int start = 8;
    // A bar shorter than 17 pixels still gets a channel one pixel long.
    int end = std::max(start + 1, length - 8);
    return horizontal ? Rect(start, centre - 2, end, centre + 2) : Rect(centre - 2, start, centre + 2, end);
}

// Maps a position linearly onto the channel's first to last pixel. Example: channel 8..142 (span
// 133), range 0..10: position 5 gives 8 + 5*133/10 = 74. The product is taken in 64 bits, and an
// empty range puts every position at the start.
int TTrackBar::CentreOf(int position) const {
    TRect channel = ChannelRect();
    bool horizontal = orientation_ == TTrackBarOrientation::trHorizontal;
    int start = horizontal ? channel.Left : channel.Top;
    int span = (horizontal ? channel.Width() : channel.Height()) - 1;
    if (max_ == min_) return start;
    return start + int(int64_t(position - min_) * span / (max_ - min_));
}

TRect TTrackBar::ThumbRect() const {
    TRect channel = ChannelRect();
    int centre = CentreOf(position_);
    int thickness = thumbLength_ / 2 + 1;   // 11 across for the usual length of 20
    int half = thickness / 2;
    // With the example channel and centre 74, thickness 11 and half 5 give a horizontal thumb (69,
    // 8, 80, 28): 11 wide, 20 tall, centred on the channel's middle row 18.
    if (orientation_ == TTrackBarOrientation::trHorizontal) {
        int mid = (channel.Top + channel.Bottom) / 2;
        return Rect(centre - half, mid - thumbLength_ / 2, centre - half + thickness, mid - thumbLength_ / 2 + thumbLength_);
    }
    int mid = (channel.Left + channel.Right) / 2;
    return Rect(mid - thumbLength_ / 2, centre - half, mid - thumbLength_ / 2 + thumbLength_, centre - half + thickness);
}

// The inverse of CentreOf, rounded to the nearest position. Example: x 74 on the channel above
// gives along 66 and offset (1320 + 133) / 266 = 5. Points beyond either end clamp to Min or Max;
// a one-pixel channel always gives Min.
int TTrackBar::PositionAt(int x, int y) const {
    TRect channel = ChannelRect();
    bool horizontal = orientation_ == TTrackBarOrientation::trHorizontal;
    int start = horizontal ? channel.Left : channel.Top;
    int span = (horizontal ? channel.Width() : channel.Height()) - 1;
    int along = (horizontal ? x : y) - start;
    if (span <= 0) return min_;
    // Round to the nearest position.
    int64_t offset = (int64_t(along) * (max_ - min_) * 2 + span) / (2 * span);
    return std::clamp(int(min_ + offset), min_, max_);
}

void TTrackBar::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // The whole client area is cleared first, so a moved thumb and old ticks leave nothing behind.
    canvas.FillRect(ClientRect());
    TRect channel = ChannelRect();
    Frame3D(canvas, channel, clBtnShadow, clBtnHighlight, 1);
    canvas.Brush().SetColor(clWindow);
    canvas.FillRect(channel);
    bool horizontal = orientation_ == TTrackBarOrientation::trHorizontal;
    TRect thumb = ThumbRect();
    if (tickStyle_ != TTickStyle::tsNone) {
        // Min and Max always get ticks; tsAuto adds one every Frequency from Min (0..10 with
        // Frequency 3 adds 3, 6, 9), otherwise the positions given to SetTick are added.
        std::vector<int> ticks = {min_, max_};
        if (tickStyle_ == TTickStyle::tsAuto)
            for (int p = min_ + frequency_; p < max_; p += frequency_) ticks.push_back(p);
        else
            ticks.insert(ticks.end(), ticks_.begin(), ticks_.end());
        canvas.Pen().SetColor(clBtnText);
        for (int p : ticks) {
            int at = CentreOf(p);
            // Each tick is a 3-pixel line across the bar, starting 2 pixels past the thumb's far
            // side, or 5 pixels before its near side and so ending 2 pixels short of it. In the
            // example these are rows 30..33 and 3..6.
            auto tick = [&](int from) {
                if (horizontal) { canvas.MoveTo(at, from); canvas.LineTo(at, from + 3); }
                else { canvas.MoveTo(from, at); canvas.LineTo(from + 3, at); }
            };
            if (tickMarks_ != TTickMark::tmTopLeft) tick((horizontal ? thumb.Bottom : thumb.Right) + 2);
            if (tickMarks_ != TTickMark::tmBottomRight) tick((horizontal ? thumb.Top : thumb.Left) - 5);
        }
    }
    if (sliderVisible_) {
        TRect face = thumb;
        // The thumb draws sunken while it is dragged.
        DrawButtonFace(canvas, face, dragging_);
        // A disabled bar's thumb is filled with the face and highlight colours in a checkerboard.
        if (!EnabledWithParents()) {
            const TColor faceColour = ColorToRGB(clBtnFace), highlight = ColorToRGB(clBtnHighlight);
            for (int y = face.Top; y < face.Bottom; ++y)
                for (int x = face.Left; x < face.Right; ++x) canvas.SetPixels(x, y, ((x + y) & 1) ? highlight : faceColour);
        }
    }
}

void TTrackBar::EnabledChanged() {
    TCustomControl::EnabledChanged();
    // Becoming disabled, by itself or with a parent, ends a drag, so later mouse moves leave the
    // thumb alone.
    dragging_ = dragging_ && EnabledWithParents();
}

void TTrackBar::ParentEnabledChanged() {
    TCustomControl::ParentEnabledChanged();
    dragging_ = dragging_ && EnabledWithParents();
}

void TTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !EnabledWithParents()) return;
    if (CanFocus()) SetFocus();
    TRect thumb = ThumbRect();
    // A press on the thumb only starts a drag; the position changes on move and release.
    if (x >= thumb.Left && x < thumb.Right && y >= thumb.Top && y < thumb.Bottom) {
        dragging_ = true;
        Invalidate();
        return;
    }
    // A click beside the thumb moves it a page towards the click.
    int target = PositionAt(x, y);
    // The step stops at the clicked position instead of passing it: with position 0 and page size
    // 5, a click at 3 goes to 3 and a click at 9 goes to 5.
    if (target > position_) SetPosition(std::min(target, position_ + pageSize_));
    else if (target < position_) SetPosition(std::max(target, position_ - pageSize_));
}

void TTrackBar::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    // While dragging, every move sets the position under the pointer, clamped to the range.
    if (dragging_) SetPosition(PositionAt(x, y));
}

void TTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!dragging_) return;
    dragging_ = false;
    // The release point sets the final position, then the thumb repaints raised.
    SetPosition(PositionAt(x, y));
    Invalidate();
}

void TTrackBar::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    switch (key) {
    // Right and Down add LineSize, Left and Up subtract it; Page Down and Page Up move by
    // PageSize; Home and End go to the ends. SetPosition clamps every result, and unhandled keys
    // return before key is zeroed.
    case VK_RIGHT:
    case VK_DOWN: SetPosition(position_ + lineSize_); break;
    case VK_LEFT:
    case VK_UP: SetPosition(position_ - lineSize_); break;
    case VK_NEXT: SetPosition(position_ + pageSize_); break;
    case VK_PRIOR: SetPosition(position_ - pageSize_); break;
    case VK_HOME: SetPosition(min_); break;
    case VK_END: SetPosition(max_); break;
    default: return;
    }
    key = 0;
}

// ---------------------------------------------------------------------------------------------
// List view

void TListColumn::SetCaption(const WideString& value) {
    // Every column setter refreshes the owning list view, even for an unchanged value.
    caption_ = value;
    owner_.Refresh();
}

void TListColumn::SetWidth(int value) {
    width_ = value;
    owner_.Refresh();
}

void TListColumn::SetAlignment(TAlignment value) {
    alignment_ = value;
    owner_.Refresh();
}

void TListColumn::SetAutoSize(bool value) {
    autoSize_ = value;
    owner_.Refresh();
}

int TListColumn::Index() const {
    // Found by address in the owner's column list; -1 when the column is no longer there.
    auto& columns = owner_.Columns().columns_;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].get() == this) return int(i);
    return -1;
}

TListColumn* TListColumns::Add() {
    // New columns go at the end, then the list view refreshes.
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(owner_)));
    owner_.Refresh();
    return columns_.back().get();
}

TListColumn* TListColumns::Items(int index) const {
    // Out of range, RaiseListIndexError is called instead of reading.
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return columns_[size_t(index)].get();
}

void TListColumns::Delete(int index) {
    // Called only for its range check, so a bad index raises before anything is erased.
    Items(index);
    columns_.erase(columns_.begin() + index);
    owner_.Refresh();
}

void TListColumns::Clear() {
    columns_.clear();
    owner_.Refresh();
}

void TListItem::SetCaption(const WideString& value) {
    // An equal caption reports nothing, while SetSubItems and AddSubItem always report ctText.
    if (value == caption_) return;
    caption_ = value;
    owner_.Change(this, TItemChange::ctText);
}

void TListItem::SetSubItems(std::vector<WideString> value) {
    subItems_ = std::move(value);
    owner_.Change(this, TItemChange::ctText);
}

void TListItem::AddSubItem(const WideString& value) {
    subItems_.push_back(value);
    owner_.Change(this, TItemChange::ctText);
}

void TListItem::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    owner_.Change(this, TItemChange::ctImage);
}

void TListItem::SetSelected(bool value) {
    if (value == selected_) return;
    // In owner-data mode the scratch item stands for an index, so the change goes to the index
    // set, and SetIndexSelected fires the events.
    if (owner_.ownerData_ && this == owner_.scratch_.get()) {
        owner_.SetIndexSelected(virtualIndex_, value);
        return;
    }
    // SelectionChanging stores the flag, unselects others in single-select mode and fires the
    // events.
    owner_.SelectionChanging(this, value);
}

void TListItem::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    owner_.Change(this, TItemChange::ctState);
}

int TListItem::Index() const {
    // The scratch item answers with the index it was last fetched for.
    if (owner_.ownerData_ && this == owner_.scratch_.get()) return virtualIndex_;
    return owner_.Items().IndexOf(this);
}

// Removes by current index; an item not in the list gives -1, which the range check refuses.
void TListItem::Delete() { owner_.Items().Delete(Index()); }

TListItem* TListItems::Add() { return Insert(Count()); }

// Owner-data lists report the count that was set; otherwise the number of held items.
int TListItems::Count() const { return owner_.ownerData_ ? owner_.virtualCount_ : static_cast<int>(items_.size()); }

void TListItems::SetCount(int value) {
    // Count can be set only in owner-data mode; otherwise, or for an unchanged count, nothing
    // happens. A negative count raises before anything changes.
    if (!owner_.ownerData_ || value == owner_.virtualCount_) return;
    if (value < 0) RaiseListIndexError(value);
    owner_.virtualCount_ = value;
    // Selection and focus beyond the new end go.
    owner_.virtualSelected_.erase(owner_.virtualSelected_.lower_bound(value), owner_.virtualSelected_.end());
    if (owner_.virtualFocused_ >= value) owner_.virtualFocused_ = -1;
    owner_.Refresh();
}

TListItem* TListItems::Insert(int index) {
    // Owner-data lists hold no stored items, so Add and Insert raise there.
    if (owner_.ownerData_) throw EListError("An owner-data list holds no items: set Items.Count instead");
    // index may equal Count, which appends.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, std::unique_ptr<TListItem>(new TListItem(owner_)));
    owner_.Refresh();
    return items_[size_t(index)].get();
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    // Each fetch refills one shared scratch item, so a pointer from an earlier call then describes
    // the latest index, not its own.
    if (owner_.ownerData_) return owner_.FetchItem(index);
    return items_[size_t(index)].get();
}

int TListItems::IndexOf(const TListItem* item) const {
    // Only the scratch item has an index in owner-data mode; any other pointer, and null, gives
    // -1.
    if (owner_.ownerData_) return item && item == owner_.scratch_.get() ? item->virtualIndex_ : -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

void TListItems::Delete(int index) {
    if (owner_.ownerData_) {
        // The item goes from the count; selected indexes after it move up by one.
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
        std::set<int> moved;
        // Example: {1, 3, 5} selected and index 3 deleted leaves {1, 4}; a focused 5 becomes 4 and
        // a focused 3 is cleared.
        for (int selected : owner_.virtualSelected_)
            if (selected != index) moved.insert(selected > index ? selected - 1 : selected);
        owner_.virtualSelected_ = std::move(moved);
        if (owner_.virtualFocused_ == index) owner_.virtualFocused_ = -1;
        else if (owner_.virtualFocused_ > index) --owner_.virtualFocused_;
        --owner_.virtualCount_;
        owner_.Refresh();
        return;
    }
    TListItem* item = Item(index);
    // The focus pointer is cleared before erase destroys the item, so itemFocused_ does not keep
    // pointing at it.
    owner_.ItemRemoved(item);
    items_.erase(items_.begin() + index);
    owner_.Refresh();
}

void TListItems::Clear() {
    if (owner_.ownerData_) {
        // Clearing an owner-data list sets its count to 0, which also drops selection and focus.
        SetCount(0);
        return;
    }
    // Clearing an empty list does not refresh.
    if (items_.empty()) return;
    for (auto& item : items_) owner_.ItemRemoved(item.get());
    items_.clear();
    owner_.Refresh();
}

// Update calls nest: Refresh does nothing until the count is back at 0, and the last EndUpdate
// refreshes once. An EndUpdate without a matching BeginUpdate is ignored.
void TListItems::BeginUpdate() { ++owner_.updateCount_; }

void TListItems::EndUpdate() {
    if (owner_.updateCount_ > 0 && --owner_.updateCount_ == 0) owner_.Refresh();
}

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner), columns_(*this), items_(*this), imageLink_(std::make_unique<TChangeLink>()) {
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
    imageLink_->OnChange = [this](TObject*) { Refresh(); };
}

TCustomListView::~TCustomListView() {
    // destroying_ makes Refresh return at once for the rest of destruction.
    destroying_ = true;
    if (smallImages_) smallImages_->RemoveFreeNotification(this);
}

void TCustomListView::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // The window is made from the native list-view window class.
    params.WinClassName = "SysListView32";
}

void TCustomListView::Refresh() {
    // Nothing happens inside BeginUpdate/EndUpdate or during destruction; otherwise items are
    // sorted when a sort type is set, and an existing native window is told its state changed.
    if (updateCount_ > 0 || destroying_) return;
    SortIfNeeded();
    if (HandleAllocated()) Handle()->StateChanged();
}

void TCustomListView::SortIfNeeded() {
    // sorting_ keeps a Refresh called while sorting, e.g. from an OnCompare handler, from sorting
    // again; CustomSort then skips its own StateChanged, leaving the report to Refresh.
    if (sortType_ == TSortType::stNone || sorting_) return;
    sorting_ = true;
    AlphaSort();
    sorting_ = false;
}

void TCustomListView::SetViewStyle(TViewStyle value) {
    viewStyle_ = value;
    Refresh();
}

void TCustomListView::SetOwnerData(bool value) {
    if (value == ownerData_) return;
    // The held items go either way, with the selection and focus; the window is made anew.
    ++updateCount_;
    items_.Clear();
    --updateCount_;
    itemFocused_ = nullptr;
    ownerData_ = value;
    virtualCount_ = 0;
    virtualSelected_.clear();
    virtualFocused_ = -1;
    scratch_.reset();
    if (HandleAllocated()) RecreateWnd();
    Refresh();
}

TListItem* TCustomListView::FetchItem(int index) const {
    // FetchItem is const but fills the shared scratch item, so it writes through a pointer with
    // const cast away.
    auto* self = const_cast<TCustomListView*>(this);
    if (!scratch_) self->scratch_.reset(new TListItem(*self));
    TListItem& item = *scratch_;
    // Each field is reset so nothing from an earlier fetch carries over; the selection flag comes
    // from the index set.
    item.virtualIndex_ = index;
    item.caption_.clear();
    item.subItems_.clear();
    item.imageIndex_ = -1;
    item.data_ = nullptr;
    item.checked_ = false;
    item.selected_ = virtualSelected_.count(index) != 0;
    // The handler fills the item through its setters, which must not report changes.
    ++self->updateCount_;
    // The guard lowers the count when the function leaves, also if OnData throws, so the list does
    // not stay in update mode. While it is raised, setters called from OnData reach Refresh only
    // to have it return early.
    struct Lower {
        int& count;
        ~Lower() { --count; }
    } lower{self->updateCount_};
    if (OnData) OnData(self, &item);
    return &item;
}

void TCustomListView::SetIndexSelected(int index, bool selected) {
    // Out-of-range indexes and requests that change nothing are ignored.
    if (index < 0 || index >= virtualCount_) return;
    if (selected == (virtualSelected_.count(index) != 0)) return;
    // In single-select mode each other selected index is unselected first, each with
    // OnSelectItem(false) and OnChange(ctState).
    if (selected && !multiSelect_)
        while (!virtualSelected_.empty()) {
            int other = *virtualSelected_.begin();
            virtualSelected_.erase(other);
            if (OnSelectItem) OnSelectItem(this, FetchItem(other), false);
            if (OnChange) OnChange(this, FetchItem(other), TItemChange::ctState);
        }
    if (selected) {
        virtualSelected_.insert(index);
        // Selecting moves the focus to the index; unselecting leaves the focus where it was.
        virtualFocused_ = index;
    } else {
        virtualSelected_.erase(index);
    }
    if (OnSelectItem) OnSelectItem(this, FetchItem(index), selected);
    // Change fires OnChange and then refreshes, after OnSelectItem.
    Change(FetchItem(index), TItemChange::ctState);
}

void TCustomListView::SetMultiSelect(bool value) {
    if (value == multiSelect_) return;
    multiSelect_ = value;
    // Turning multi-select off keeps only the lowest selected index in owner-data mode and the
    // first selected item in list order otherwise; flags are cleared directly, so no events fire
    // for the dropped ones.
    if (!value && ownerData_ && virtualSelected_.size() > 1)
        virtualSelected_.erase(std::next(virtualSelected_.begin()), virtualSelected_.end());
    if (!value) {
        bool first = true;
        for (auto& item : items_.items_) {
            if (item->selected_ && !first) item->selected_ = false;
            if (item->selected_) first = false;
        }
    }
    Refresh();
}

void TCustomListView::SetRowSelect(bool value) {
    rowSelect_ = value;
    Refresh();
}

void TCustomListView::SetGridLines(bool value) {
    gridLines_ = value;
    Refresh();
}

void TCustomListView::SetCheckboxes(bool value) {
    checkboxes_ = value;
    Refresh();
}

void TCustomListView::SetHideSelection(bool value) {
    hideSelection_ = value;
    Refresh();
}

void TCustomListView::SetSmallImages(TCustomImageList* images) {
    // Attaching registers the change link and a free notification, after unregistering the old
    // list from both.
    if (images == smallImages_) return;
    if (smallImages_) {
        smallImages_->UnRegisterChanges(imageLink_.get());
        smallImages_->RemoveFreeNotification(this);
    }
    smallImages_ = images;
    if (smallImages_) {
        smallImages_->RegisterChanges(imageLink_.get());
        smallImages_->FreeNotification(this);
    }
    Refresh();
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // A destroyed image list is forgotten without unregistering, and the list refreshes without
    // images.
    if (operation == TOperation::opRemove && component == smallImages_) {
        smallImages_ = nullptr;
        Refresh();
    }
}

TListItem* TCustomListView::Selected() const {
    // The lowest selected index in owner-data mode, the first selected item in list order
    // otherwise; null when nothing is selected.
    if (ownerData_) return virtualSelected_.empty() ? nullptr : FetchItem(*virtualSelected_.begin());
    for (auto& item : items_.items_)
        if (item->selected_) return item.get();
    return nullptr;
}

void TCustomListView::SetSelected(TListItem* item) {
    if (ownerData_) {
        // Only the scratch item has an index here, so any other item, like null, unselects
        // everything. Others are copied out first because SetIndexSelected changes
        // virtualSelected_ as it runs.
        int index = item ? item->Index() : -1;
        std::vector<int> others;
        for (int selected : virtualSelected_)
            if (selected != index) others.push_back(selected);
        for (int other : others) SetIndexSelected(other, false);
        if (index >= 0) SetIndexSelected(index, true);
        return;
    }
    // Every other selected item is unselected through its setter, with events, before item is
    // selected; a null item just clears the selection.
    for (auto& other : items_.items_)
        if (other.get() != item && other->selected_) other->SetSelected(false);
    if (item) item->SetSelected(true);
}

int TCustomListView::SelCount() const {
    if (ownerData_) return static_cast<int>(virtualSelected_.size());
    int count = 0;
    for (auto& item : items_.items_) count += item->selected_ ? 1 : 0;
    return count;
}

TListItem* TCustomListView::ItemFocused() const {
    // Owner-data focus is an index and is fetched into the scratch item.
    if (ownerData_) return virtualFocused_ >= 0 ? FetchItem(virtualFocused_) : nullptr;
    return itemFocused_;
}

void TCustomListView::SetItemFocused(TListItem* item) {
    if (ownerData_) {
        // Anything without a valid index here, including null or an item other than the scratch
        // item, clears the focus.
        int index = item ? item->Index() : -1;
        virtualFocused_ = index >= 0 && index < virtualCount_ ? index : -1;
        Refresh();
        return;
    }
    itemFocused_ = item;
    Refresh();
}

void TCustomListView::SetSortType(TSortType value) {
    // The Refresh sorts at once unless the new type is stNone.
    sortType_ = value;
    Refresh();
}

bool TCustomListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    if (ownerData_) return false;   // the order of virtual items is the owner's
    auto& items = items_.items_;
    // stable_sort keeps items that compare equal in their current order; compare returns a
    // negative value when a belongs before b.
    std::stable_sort(items.begin(), items.end(), [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
        return compare(a.get(), b.get()) < 0;
    });
    // Inside SortIfNeeded the StateChanged call is left to Refresh.
    if (!sorting_ && HandleAllocated()) Handle()->StateChanged();
    return true;
}

bool TCustomListView::AlphaSort() {
    // OnCompare decides the order when set; it gets 0 as its data argument and returns its verdict
    // in result.
    if (OnCompare)
        return CustomSort([this](TListItem* a, TListItem* b) {
            int result = 0;
            OnCompare(this, a, b, 0, result);
            return result;
        });
    // Otherwise captions are compared upper-cased, so "apple" and "Apple" compare equal and keep
    // their order.
    return CustomSort([](TListItem* a, TListItem* b) {
        WideString x = WideUpperCase(a->Caption());
        WideString y = WideUpperCase(b->Caption());
        return x < y ? -1 : (y < x ? 1 : 0);
    });
}

TListItem* TCustomListView::FindCaption(int startIndex, const WideString& value, bool partial, bool inclusive, bool wrap) const {
    int count = items_.Count();
    if (count == 0) return nullptr;
    if (ownerData_) {
        // The owner searches its own data; an answer outside the list finds nothing.
        int found = -1;
        // Searching starts at startIndex, or just after it when not inclusive, clamped to
        // 0..Count.
        int start = std::clamp(inclusive ? startIndex : startIndex + 1, 0, count);
        if (OnDataFind)
            OnDataFind(const_cast<TCustomListView*>(this), partial ? TItemFind::ifPartialString : TItemFind::ifExactString,
                       value, start, wrap, found);
        return found >= 0 && found < count ? FetchItem(found) : nullptr;
    }
    WideString wanted = WideUpperCase(value);
    // Example: five items, start 3, not inclusive: index 4 is tried, then with wrap 0, 1, 2 and 3;
    // without wrap the search ends after 4. A first index equal to Count starts at 0 with wrap and
    // finds nothing without.
    int first = std::clamp(inclusive ? startIndex : startIndex + 1, 0, count);
    for (int step = 0; step < count; ++step) {
        int index = first + step;
        if (index >= count) {
            if (!wrap) return nullptr;
            index -= count;
        }
        WideString caption = WideUpperCase(items_.Item(index)->Caption());
        // A partial match tests the caption's start, case-insensitively; an exact match needs the
        // whole upper-cased caption equal.
        if (partial ? caption.compare(0, wanted.size(), wanted) == 0 : caption == wanted) return items_.Item(index);
    }
    return nullptr;
}

void TCustomListView::Change(TListItem* item, TItemChange change) {
    if (OnChange) OnChange(this, item, change);
    Refresh();
}

void TCustomListView::SelectionChanging(TListItem* item, bool selected) {
    // In single-select mode other items are unselected directly rather than through SetSelected,
    // so no nested SelectionChanging runs, but each still fires OnSelectItem(false) and
    // OnChange(ctState).
    if (selected && !multiSelect_)
        for (auto& other : items_.items_)
            if (other.get() != item && other->selected_) {
                other->selected_ = false;
                if (OnSelectItem) OnSelectItem(this, other.get(), false);
                if (OnChange) OnChange(this, other.get(), TItemChange::ctState);
            }
    item->selected_ = selected;
    // Selecting focuses the item; unselecting leaves the focus.
    if (selected) itemFocused_ = item;
    if (OnSelectItem) OnSelectItem(this, item, selected);
    Change(item, TItemChange::ctState);
}

void TCustomListView::ItemRemoved(TListItem* item) {
    // Called before an item is erased, so the focus pointer does not outlive it.
    if (item == itemFocused_) itemFocused_ = nullptr;
}

void TCustomListView::WidgetSelectionChanged(const std::vector<int>& selected) {
    if (ownerData_) {
        // Indexes the widget no longer reports are unselected first, then each wanted one is
        // selected; SetIndexSelected skips indexes already selected and ones out of range.
        std::set<int> wanted(selected.begin(), selected.end());
        std::vector<int> dropped;
        for (int index : virtualSelected_)
            if (!wanted.count(index)) dropped.push_back(index);
        for (int index : dropped) SetIndexSelected(index, false);
        for (int index : wanted) SetIndexSelected(index, true);
        return;
    }
    // Unselect first, then select, so that the events read as the user did it.
    for (int i = 0; i < items_.Count(); ++i) {
        TListItem* item = items_.Item(i);
        if (item->selected_ && std::find(selected.begin(), selected.end(), i) == selected.end()) item->SetSelected(false);
    }
    // Indexes outside the list, and items already selected, are skipped.
    for (int index : selected)
        if (index >= 0 && index < items_.Count() && !items_.Item(index)->selected_) items_.Item(index)->SetSelected(true);
}

void TCustomListView::WidgetItemChecked(int index, bool checked) {
    if (ownerData_) return;   // the owner keeps the check marks of virtual items
    if (index >= 0 && index < items_.Count()) items_.Item(index)->SetChecked(checked);
}

void TCustomListView::WidgetColumnClicked(int index) {
    // Clicks on columns that no longer exist are ignored.
    if (index >= 0 && index < columns_.Count() && OnColumnClick) OnColumnClick(this, columns_.Items(index));
}

void TCustomListView::WidgetItemEdited(int index, const WideString& text) {
    // In read-only mode, and for an item that is gone, the edited text is dropped.
    if (readOnly_ || index < 0 || index >= items_.Count()) return;
    items_.Item(index)->SetCaption(text);
}

// ---------------------------------------------------------------------------------------------
// Tool bars

bool TToolButtonActionLink::IsCheckedLinked() {
    // The link counts as following the checked state only while the button's Down equals the
    // action's Checked at that moment; a button set apart by hand is left alone.
    auto* action = dynamic_cast<TCustomAction*>(Action());
    auto* button = dynamic_cast<TToolButton*>(Control());
    return action && button && button->Down() == action->Checked();
}

bool TToolButtonActionLink::IsImageIndexLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    auto* button = dynamic_cast<TToolButton*>(Control());
    return action && button && button->ImageIndex() == action->ImageIndex();
}

void TToolButtonActionLink::SetChecked(bool value) {
    // IsCheckedLinked has already confirmed the control is a TToolButton, so the static cast
    // matches its type.
    if (IsCheckedLinked()) static_cast<TToolButton*>(Control())->SetDown(value);
}

void TToolButtonActionLink::SetImageIndex(int value) {
    if (IsImageIndexLinked()) static_cast<TToolButton*>(Control())->SetImageIndex(value);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

// Null when the button sits on a parent other than a tool bar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetStyle(TToolButtonStyle value) {
    if (value == style_) return;
    style_ = value;
    // Style changes a button's laid-out width (separators 8, drop-down plus 13), so the parent
    // lays out again.
    if (Parent()) Parent()->Realign();
    Invalidate();
}

void TToolButton::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    Invalidate();
}

void TToolButton::SetDown(bool value) {
    if (value == down_) return;
    down_ = value;
    // Only going down affects the group; coming up leaves the others as they are.
    if (value) UpdateGroup();
    Invalidate();
}

void TToolButton::UpdateGroup() {
    // The grouped check buttons next to this one, up to the first button that is not one.
    if (!grouped_ || style_ != TToolButtonStyle::tbsCheck || !Parent()) return;
    TWinControl* bar = Parent();
    // Example: controls [A, B, separator, C], with A, B and C grouped check buttons: B going down
    // puts A up but leaves C, since the separator ends the run. Each walk stops at the first
    // control that is not a grouped check tool button.
    int at = -1;
    for (int i = 0; i < bar->ControlCount(); ++i)
        if (bar->Controls(i) == this) at = i;
    auto unset = [&](int step) {
        for (int i = at + step; i >= 0 && i < bar->ControlCount(); i += step) {
            auto* other = dynamic_cast<TToolButton*>(bar->Controls(i));
            if (!other || !other->grouped_ || other->style_ != TToolButtonStyle::tbsCheck) break;
            if (other->down_) {
                // down_ is cleared directly rather than through SetDown, so no nested group walk
                // runs.
                other->down_ = false;
                other->Invalidate();
            }
        }
    };
    unset(-1);
    unset(1);
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
    if (menu == dropdownMenu_) return;
    if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = menu;
    if (dropdownMenu_) dropdownMenu_->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // A destroyed menu is forgotten, so the button no longer opens it.
    if (operation == TOperation::opRemove && component == dropdownMenu_) dropdownMenu_ = nullptr;
}

void TToolButton::Click() {
    if (style_ == TToolButtonStyle::tbsCheck) {
        // A grouped button that is down stays down unless the group allows all up.
        if (!(down_ && grouped_ && !allowAllUp_)) SetDown(!down_);
    }
    // The base Click runs for every style, after any toggle.
    TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !EnabledWithParents()) return;
    // Separators and dividers never show a press.
    if (style_ == TToolButtonStyle::tbsSeparator || style_ == TToolButtonStyle::tbsDivider) return;
    pressed_ = true;
    Invalidate();
    // The arrow part of a drop-down button (its right 13 pixels) opens the menu instead.
    if (style_ == TToolButtonStyle::tbsDropDown && dropdownMenu_ && x >= Width() - 13) {
        pressed_ = false;
        // csClicked is cleared, as MouseUp does for separators and dividers, so this press is not
        // taken on as a click. The menu opens under the button's bottom-left corner, in screen
        // coordinates.
        controlState_ &= ~csClicked;
        TPoint at = ClientToScreen(Point(0, Height()));
        dropdownMenu_->SetPopupComponent(this);
        dropdownMenu_->Popup(at.X, at.Y);
        Invalidate();
    }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The press ends before the base MouseUp runs.
    pressed_ = false;
    Invalidate();
    if (style_ == TToolButtonStyle::tbsSeparator || style_ == TToolButtonStyle::tbsDivider) controlState_ &= ~csClicked;
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    hot_ = true;
    Invalidate();
}

void TToolButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    hot_ = false;
    Invalidate();
}

// Disabled with its bar or window, a button lets go of a press it was taking.
void TToolButton::ParentEnabledChanged() {
    // The press is let go whatever the new enabled state; hot_ and down_ stay as they are.
    pressed_ = false;
    Invalidate();
}

void TToolButton::TextChanged() {
    Invalidate();
    // Only with captions shown can the text change the layout.
    if (ToolBar() && ToolBar()->ShowCaptions()) ToolBar()->Realign();
}

void TToolButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action) return;
    // With checkDefaults, Down and ImageIndex are taken from the action only while they still hold
    // their defaults: up and -1.
    if (!checkDefaults || !down_) SetDown(action->Checked());
    if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->ImageIndex());
}

std::unique_ptr<TControlActionLink> TToolButton::CreateActionLink() { return std::make_unique<TToolButtonActionLink>(this); }

void TToolButton::Paint() {
    TCanvas& canvas = Canvas();
    TToolBar* bar = ToolBar();
    TRect rect = ClientRect();
    // The background takes the bar's colour, or clBtnFace off a tool bar.
    canvas.Brush().SetColor(bar ? bar->Color() : clBtnFace);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(rect);
    if (style_ == TToolButtonStyle::tbsSeparator) return;
    if (style_ == TToolButtonStyle::tbsDivider) {
        // A divider is a 2-pixel etched line down the middle; a separator stays blank.
        TRect line = Rect(Width() / 2 - 1, 0, Width() / 2 + 1, Height());
        Frame3D(canvas, line, clBtnShadow, clBtnHighlight, 1);
        return;
    }
    const bool enabled = EnabledWithParents();
    bool sunken = pressed_ || down_;
    bool flat = !bar || bar->Flat();
    // On a flat bar, or with no bar, the frame shows only when sunken or when under the mouse and
    // enabled; a raised frame swaps the shadow and highlight colours of a sunken one.
    if (sunken || !flat || (hot_ && enabled)) {
        TRect frame = rect;
        Frame3D(canvas, frame, sunken ? clBtnShadow : clBtnHighlight, sunken ? clBtnHighlight : clBtnShadow, 1);
    }
    // Sunken content shifts one pixel right and down.
    int offset = sunken ? 1 : 0;
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    // Image and caption are laid out in the width left of the drop-down arrow.
    int buttonArea = Width() - (style_ == TToolButtonStyle::tbsDropDown ? 13 : 0);
    // In a list bar the image sits at the left with the caption beside it, both centred vertically.
    const bool beside = bar && bar->ShowCaptions() && bar->List() && !Caption().empty();
    int textLeft = 4;
    // An index outside the image list draws no image and leaves the caption 4 pixels from the
    // left.
    if (images && imageIndex_ >= 0 && imageIndex_ < images->Count()) {
        // A disabled button uses the disabled list when it holds that image and draws it as it is;
        // otherwise the normal image is drawn in its disabled look.
        bool useDisabled = !enabled && bar->DisabledImages() && imageIndex_ < bar->DisabledImages()->Count();
        TCustomImageList* list = useDisabled ? bar->DisabledImages() : images;
        // Example: a 23-pixel button with 16-pixel images puts the image at x 3; with captions
        // below it sits 3 pixels from the top, otherwise it is centred vertically.
        int x = (beside ? 4 : (buttonArea - list->Width()) / 2) + offset;
        int y = (bar->ShowCaptions() && !bar->List() ? 3 : (Height() - list->Height()) / 2) + offset;
        list->DrawEx(canvas, x, y, imageIndex_, clNone, enabled || useDisabled);
        // The caption starts 4 pixels past the image.
        textLeft = 4 + list->Width() + 4;
    }
    const auto caption = [&](TRect text, uint32_t flags) {
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        if (enabled) DrawControlText(canvas, Caption(), text, flags);
        else DrawDisabledControlText(canvas, Caption(), text, flags);
    };
    // Captions beside the image are left-aligned and cut with an ellipsis; captions below fill a
    // 14-pixel band ending 2 pixels above the bottom.
    if (beside)
        caption(Rect(textLeft + offset, offset, buttonArea - 2 + offset, Height() + offset),
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    else if (bar && bar->ShowCaptions() && !bar->List() && !Caption().empty())
        caption(Rect(offset, Height() - 16 + offset, buttonArea + offset, Height() - 2 + offset),
                DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    // Drop-down buttons draw a down arrow in their right 13 pixels.
    if (style_ == TToolButtonStyle::tbsDropDown)
        DrawArrow(canvas, Rect(Width() - 13, 0, Width(), Height()), 1, enabled ? clBtnText : clGrayText);
}

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner), imageLink_(std::make_unique<TChangeLink>()) {
    // Docked at the top, 150 x 29 by default; a change in the image list repaints the bar.
    SetBounds(0, 0, 150, 29);
    SetColor(clBtnFace);
    SetAlign(TAlign::alTop);
    imageLink_->OnChange = [this](TObject*) { Invalidate(); };
}

TToolBar::~TToolBar() {
    destroying_ = true;
    if (images_) images_->RemoveFreeNotification(this);
    if (disabledImages_) disabledImages_->RemoveFreeNotification(this);
}

void TToolBar::SetImages(TCustomImageList* images) {
    if (images == images_) return;
    if (images_) {
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = images;
    if (images_) {
        // Only Images gets the change link; DisabledImages is tracked by its free notification
        // alone.
        images_->RegisterChanges(imageLink_.get());
        images_->FreeNotification(this);
    }
    Invalidate();
}

void TToolBar::SetDisabledImages(TCustomImageList* images) {
    if (images == disabledImages_) return;
    if (disabledImages_) disabledImages_->RemoveFreeNotification(this);
    disabledImages_ = images;
    if (disabledImages_) disabledImages_->FreeNotification(this);
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    // Either list is forgotten when destroyed, both if one list was set for both.
    if (component == images_) images_ = nullptr;
    if (component == disabledImages_) disabledImages_ = nullptr;
}

void TToolBar::SetShowCaptions(bool value) {
    if (value == showCaptions_) return;
    showCaptions_ = value;
    // Captions and list mode change button widths, so the bar lays out again.
    Realign();
    Invalidate();
}

void TToolBar::SetList(bool value) {
    if (value == list_) return;
    list_ = value;
    Realign();
    Invalidate();
}

void TToolBar::SetButtonWidth(int value) {
    // Button sizes are at least 1.
    buttonWidth_ = std::max(value, 1);
    Realign();
}

void TToolBar::SetButtonHeight(int value) {
    buttonHeight_ = std::max(value, 1);
    Realign();
}

int TToolBar::ButtonCount() const {
    int count = 0;
    // Only tool buttons are counted; other child controls are skipped.
    for (int i = 0; i < ControlCount(); ++i) count += dynamic_cast<TToolButton*>(Controls(i)) ? 1 : 0;
    return count;
}

TToolButton* TToolBar::Buttons(int index) const {
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* button = dynamic_cast<TToolButton*>(Controls(i)); button && index-- == 0) return button;
    RaiseListIndexError(index);
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
    // Buttons in a row from the left, in the order they were added; separators are 8 wide and
    // drop-down buttons have their arrow beside them.
    int x = rect.Left;
    for (int i = 0; i < ControlCount(); ++i) {
        auto* button = dynamic_cast<TToolButton*>(Controls(i));
        if (!button || !button->Visible()) continue;
        // Example with ButtonWidth 23 from rect.Left 0: a button, a separator and a drop-down
        // button land at x 0, 23 and 31 with widths 23, 8 and 36. In list mode with captions, a
        // button without caption is the image width (16 without images) plus 8. Hidden buttons
        // take no room.
        int width = buttonWidth_;
        if (button->Style() == TToolButtonStyle::tbsSeparator || button->Style() == TToolButtonStyle::tbsDivider) width = 8;
        else if (list_ && showCaptions_ && button->Caption().empty()) width = (images_ ? images_->Width() : 16) + 8;
        if (button->Style() == TToolButtonStyle::tbsDropDown) width += 13;
        button->SetBounds(x, rect.Top + 2, width, buttonHeight_);
        x += width;
    }
    // Other controls are then aligned by the base class in what room is left.
    TCustomControl::AlignControls(control, rect);
}
