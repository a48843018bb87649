// The bar's mouse handling: hot tracking, pressing and clicking groups and links, the scroll
// buttons and their timer, hints, the wheel, and the navigation pane's splitter and overflow panel.
#include <algorithm>
#include <cstdlib>
#include "forms/Forms.h"
#include "navbar/lnfControls.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/nbNavBarStyles.h"

namespace {

// The rectangle is half-open: with Left = 10 and Right = 20, x = 19 is inside and x = 20 is not.
bool Contains(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

}  // namespace

// ---- hit tests

TnbNavBarGroup* TnbCustomNavBar::GetGroupAtCaptionPos(TPoint p) { return Painter().ViewInfo().GroupAtCaption(p); }

TnbNavBarItemLink* TnbCustomNavBar::GetLinkAtSelectedPos(TPoint p) { return Painter().ViewInfo().LinkAtSelectablePoint(p); }

// A scroll button counts as visible when the view info gave it a non-empty rectangle.
bool TnbCustomNavBar::IsTopScrollButtonVisible() { return !Painter().ViewInfo().topScrollButtonRect.IsEmpty(); }

bool TnbCustomNavBar::IsBottomScrollButtonVisible() { return !Painter().ViewInfo().bottomScrollButtonRect.IsEmpty(); }

bool TnbCustomNavBar::IsPtTopScrollButton(TPoint p) { return Contains(Painter().ViewInfo().topScrollButtonRect, p); }

bool TnbCustomNavBar::IsPtBottomScrollButton(TPoint p) { return Contains(Painter().ViewInfo().bottomScrollButtonRect, p); }

// ---- messages

void TnbCustomNavBar::WndProc(TMessage& message) {
    // For mouse messages, the Ctrl state is taken from the MK_CONTROL bit of WParam and passed to
    // the drag object.
    if (message.Msg >= WM_MOUSEMOVE && message.Msg < WM_MOUSEWHEEL) TnbNavBarDragObject::NoteCtrlKey(message.WParam & MK_CONTROL);
    // A shown hint goes away at the first key, button, wheel or command.
    if (hintShowing_) {
        const uint32_t msg = message.Msg;
        const bool key = msg >= WM_KEYDOWN && msg <= WM_KEYDOWN + 8;
        // WM_MOUSEMOVE itself is excluded, so moving the pointer keeps a hint shown, while button
        // and wheel messages hide it.
        const bool button = msg > WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL;
        if (key || button || msg == WM_COMMAND) HideHint();
    }
    if (message.Msg == WM_VSCROLL) {
        // The high word of WParam is the position as a signed 16-bit value, so 0xFFFF becomes -1,
        // and the low word is the scroll code. The message is not passed on to the base class.
        int32_t position = int32_t(int16_t(message.WParam >> 16));
        ScrollBarScroll(int(message.WParam & 0xFFFF), position);
        return;
    }
    TCustomControl::WndProc(message);
}

// The splitter's resize cursor, else the group cursor over a hot group or overflow button, else
// the link cursor over a hot enabled link.
void TnbCustomNavBar::UpdateCursor() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    TCursor cursor = crDefault;
    // The resize cursor appears only when group captions are shown. While the splitter is dragged
    // it stays even if the pointer leaves the splitter.
    if ((splitterDragging_ || info.IsPtSplitter(targetPoint_)) && showGroupCaptions_) cursor = crSizeNS;
    else if (overflowHotIndex_ >= 0 || overflowSignHot_ || hotTrackedGroup_) cursor = hotTrackedGroupCursor_;
    else if (hotTrackedLink_ && hotTrackedLink_->Item() && hotTrackedLink_->Item()->Enabled()) cursor = hotTrackedLinkCursor_;
    SetCursor(cursor);
}

// ---- mouse

void TnbCustomNavBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    HideHint();
    // Focus is taken before the base class runs, so keyboard navigation works after any click.
    if (CanFocus()) SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
    // Kept until the button is released; MouseMove skips hot tracking while any of these shift
    // bits are still down.
    sourceShift_ = shift;
    const TPoint p{x, y};
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    if (button == TMouseButton::mbLeft) {
        sourcePoint_ = p;
        // Scroll buttons are tested first, then the splitter and the overflow panel. Only outside
        // all of these can a group caption and a link both receive the press.
        if (IsPtTopScrollButton(p)) DoTopScrollButtonDown();
        else if (IsPtBottomScrollButton(p)) DoBottomScrollButtonDown();
        else if (info.IsPtSplitter(p)) DoSplitterMouseDown();
        else if (info.IsPtOverflowPanel(p)) DoOverflowPanelMouseDown();
        else {
            if (TnbNavBarGroup* group = GetGroupAtCaptionPos(p)) DoGroupMouseDown(group);
            if (TnbNavBarItemLink* link = GetLinkAtSelectedPos(p)) DoLinkMouseDown(link);
        }
    } else if (hotTrackedGroup_ || hotTrackedLink_ || overflowHotIndex_ >= 0) {
        hotTrackedGroup_ = nullptr;
        hotTrackedLink_ = nullptr;
        overflowHotIndex_ = -1;
        LayoutChanged(doRedraw);
    }
}

void TnbCustomNavBar::DoGroupMouseDown(TnbNavBarGroup* group) {
    // sourceGroup_ is what MouseUp clicks and what a drag starts from; pressedGroup_ is cleared
    // again on release.
    sourceGroup_ = pressedGroup_ = group;
    if (OnGroupPress) OnGroupPress(this, group);
    LayoutChanged(doRecalc);
}

void TnbCustomNavBar::DoLinkMouseDown(TnbNavBarItemLink* link) {
    sourceLink_ = link;
    if (link->Group() && link->Group()->SelectedLink()) LayoutChanged(doRecalc);
    // A press on a disabled item still sets sourceLink_ but is not marked pressed; DoLinkMouseUp
    // then returns without a click.
    if (link->Item() && link->Item()->Enabled()) {
        pressedLink_ = link;
        if (OnLinkPress) OnLinkPress(this, link);
        LayoutChanged(doRecalc);
    }
}

void TnbCustomNavBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // While a drag object exists or the bar is dragging, the release is not handled here at all.
    if (TnbNavBarDragObject::Current() || dragging_) return;
    TCustomControl::MouseUp(button, shift, x, y);
    const TPoint p{x, y};
    sourcePoint_ = p;
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    if (splitterDragging_) {
        DoSplitterMouseUp();
    } else if (IsPtTopScrollButton(p) || topButtonHeld_) {
        DoTopScrollButtonUp();
    } else if (IsPtBottomScrollButton(p) || bottomButtonHeld_) {
        DoBottomScrollButtonUp();
    } else if (!info.IsPtOverflowPanel(p) && overflowPressedIndex_ < 0 && !overflowSignPressed_) {
        topButtonHeld_ = bottomButtonHeld_ = false;
        if (sourceGroup_) DoGroupMouseUp(sourceGroup_);
        if (sourceLink_) DoLinkMouseUp(sourceLink_);
    } else {
        DoOverflowPanelMouseUp();
    }
    sourceShift_ = 0;
}

void TnbCustomNavBar::DoGroupMouseUp(TnbNavBarGroup* group) {
    sourceGroup_ = nullptr;
    // The group's own OnClick takes precedence; the bar's OnGroupClick fires only when the group
    // has none.
    if (group->OnClick) group->OnClick(group);
    else if (OnGroupClick) OnGroupClick(this, group);
    // The view info handles the caption click after the handlers have run.
    Painter().ViewInfo().GroupCaptionClicked(*group);
    pressedGroup_ = nullptr;
    LayoutChanged(doRecalc);
}

void TnbCustomNavBar::DoLinkMouseUp(TnbNavBarItemLink* link) {
    sourceLink_ = nullptr;
    TnbNavBarItem* item = link->Item();
    if (!item || !item->Enabled()) return;
    if (item->OnClick) item->OnClick(item);
    else if (OnLinkClick) OnLinkClick(this, link);
    // Selection uses pressedLink_, which the Enter and Space keys also set. With allowSelectLinks_
    // off, clicking never changes the selected link.
    if (pressedLink_ && allowSelectLinks_)
        if (TnbNavBarGroup* group = link->Group()) group->SetSelectedLinkIndex(pressedLink_->Index());
    pressedLink_ = nullptr;
    LayoutChanged(doRecalc);
}

// ---- keyboard

TnbNavBarLinkViewInfo* TnbCustomNavBar::KeyLinkViewInfo() {
    TnbNavBarPainter& painter = Painter();
    // The layout is brought up to date first, so the link view infos read below match the current
    // links.
    painter.UpdateLayout();
    TnbNavBarGroupViewInfo* group = painter.ViewInfo().ActiveGroupViewInfo();
    if (!group || group->LinkCount() == 0) return nullptr;
    TnbNavBarLinkViewInfo* selected = nullptr;
    for (int i = 0; i < group->LinkCount(); ++i) {
        TnbNavBarLinkViewInfo& info = group->LinkViewInfo(i);
        // The link last moved to by keys is preferred, then the group's selected link, then the
        // first link.
        if (&info.Link() == keyLink_) return &info;
        if (!selected && info.Link().Group() && info.Link().Group()->SelectedLink() == &info.Link()) selected = &info;
    }
    return selected ? selected : &group->LinkViewInfo(0);
}

void TnbCustomNavBar::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // Only keys pressed without Shift, Ctrl or Alt are handled; a key set to 0 was already
    // consumed by the base class.
    if (key == 0 || shift != 0) return;
    TnbNavBarLinkViewInfo* current = KeyLinkViewInfo();
    if (!current) return;
    TnbNavBarGroupViewInfo& group = current->GroupViewInfo();
    switch (key) {
    case VK_UP:
    case VK_LEFT:
    case VK_DOWN:
    case VK_RIGHT: {
        const int step = key == VK_UP || key == VK_LEFT ? -1 : 1;
        // The move stops at the ends: with five links, Down at index 4 stays at 4 and Up at index
        // 0 stays at 0.
        const int next = std::clamp(group.IndexOfLinkViewInfo(current) + step, 0, group.LinkCount() - 1);
        keyLink_ = &group.LinkViewInfo(next).Link();
        Invalidate();
        break;
    }
    case VK_RETURN:
    case VK_SPACE: {
        TnbNavBarItemLink& link = current->Link();
        keyLink_ = &link;
        HideHint();
        // Enter and Space act as a click: pressedLink_ is set only for an enabled item, so
        // DoLinkMouseUp selects only such a link.
        if (link.Item() && link.Item()->Enabled()) pressedLink_ = &link;
        DoLinkMouseUp(&link);
        break;
    }
    default: return;
    }
    // Zeroing the key marks it as handled; other keys return above and stay unchanged.
    key = 0;
}

// The focus frame comes and goes with the focus.
void TnbCustomNavBar::DoEnter() {
    TCustomControl::DoEnter();
    Invalidate();
}

void TnbCustomNavBar::DoExit() {
    TCustomControl::DoExit();
    Invalidate();
}

void TnbCustomNavBar::MouseMove(TShiftState shift, int x, int y) {
    targetPoint_ = TPoint{x, y};
    TnbNavBarPainter& painter = Painter();
    // Without a valid view info, hit tests cannot run, so the move is ignored after recording the
    // point.
    if (!painter.IsViewInfoValid()) return;
    if (IsTopScrollButtonVisible() || IsBottomScrollButtonVisible()) InvalidateScrollButtons();
    if (splitterDragging_) {
        DoSplitterDrag();
        return;
    }
    const bool groupDrag = sourceGroup_ && (dragDropFlags_ & fAllowDragGroup);
    const bool linkDrag = sourceLink_ && sourceLink_->Item() && sourceLink_->Item()->Enabled() && (dragDropFlags_ & fAllowDragLink);
    // Dragging begins once the pointer is more than 3 pixels from the press point on either axis:
    // from (10,10), a move to (14,10) starts it and (13,10) does not.
    if ((groupDrag || linkDrag) && (std::abs(x - sourcePoint_.X) > 3 || std::abs(y - sourcePoint_.Y) > 3)) {
        sourceShift_ = 0;
        dragging_ = true;
        BeginDrag(true);
        return;
    }
    TCustomControl::MouseMove(shift, x, y);
    // While a shift bit recorded at the press is still down, hot tracking is not updated.
    if (shift & sourceShift_) return;
    const TPoint p{x, y};
    TnbNavBarItemLink* link = GetLinkAtSelectedPos(p);
    if (link != hotTrackedLink_) DoLinkHotTrack(link);
    TnbNavBarGroup* group = GetGroupAtCaptionPos(p);
    if (group != hotTrackedGroup_) DoGroupHotTrack(group);
    if (painter.ViewInfo().IsPtOverflowPanel(p) || overflowHotIndex_ >= 0 || overflowSignHot_) DoOverflowPanelMouseMove();
    UpdateCursor();
}

void TnbCustomNavBar::DoLinkHotTrack(TnbNavBarItemLink* link) {
    HideHint();
    // A layout recalc is requested both for the link losing hot tracking and for the one gaining
    // it, and the hint is restarted for the new link.
    if (hotTrackedLink_) LayoutChanged(doRecalc);
    hotTrackedLink_ = link;
    StartLinkHint();
    if (link) LayoutChanged(doRecalc);
    if (OnLinkHotTrack) OnLinkHotTrack(this, link);
}

void TnbCustomNavBar::DoGroupHotTrack(TnbNavBarGroup* group) {
    HideHint();
    if (hotTrackedGroup_) LayoutChanged(doRecalc);
    hotTrackedGroup_ = group;
    StartGroupHint();
    if (group) LayoutChanged(doRecalc);
    if (OnGroupHotTrack) OnGroupHotTrack(this, group);
}

void TnbCustomNavBar::MouseEnter() {
    TCustomControl::MouseEnter();
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::MouseLeave() {
    ForgetMouse();
    // A running drag is told to re-evaluate its target, since the pointer has left the bar.
    if (TnbNavBarDragObject* drag = TnbNavBarDragObject::Current()) drag->UpdateTarget(*this);
    TCustomControl::MouseLeave();
    LayoutChanged(doRecalc);
}

void TnbCustomNavBar::ForgetMouse() {
    HideHint();
    // A point with negative coordinates lies outside the client area, so later hit tests on
    // targetPoint_ find nothing.
    targetPoint_ = TPoint{-1, -1};
    pressedGroup_ = hotTrackedGroup_ = nullptr;
    pressedLink_ = hotTrackedLink_ = nullptr;
    overflowHotIndex_ = -1;
    overflowSignHot_ = false;
}

void TnbCustomNavBar::EnabledChanged() {
    TCustomControl::EnabledChanged();
    EnabledWithParentsChanged();
}

void TnbCustomNavBar::ParentEnabledChanged() {
    TCustomControl::ParentEnabledChanged();
    EnabledWithParentsChanged();
}

// Disabled by itself or with its window, the bar lets go of what the mouse held and shows its
// links and groups disabled; enabled again, they look as before.
void TnbCustomNavBar::EnabledWithParentsChanged() {
    if (!EnabledWithParents()) {
        ForgetMouse();
        topButtonHeld_ = bottomButtonHeld_ = false;
        // The scroll repeat is stopped along with the held buttons, so a disabled bar does not
        // keep scrolling.
        scrollTimer_->SetEnabled(false);
    }
    LayoutChanged(doRecalc);
}

bool TnbCustomNavBar::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    if (!scrollBar_->Visible()) return TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos);
    const TPoint client = ScreenToClient(mousePos);
    // A wheel turn with the pointer outside the bar's client area is left to the base class.
    if (client.X < 0 || client.Y < 0 || client.X >= Width() || client.Y >= Height())
        return TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos);
    int code;
    // Ctrl turns the wheel into page steps; a zero delta counts as upward.
    if (shift & ssCtrl) code = wheelDelta >= 0 ? scPageUp : scPageDown;
    else code = wheelDelta >= 0 ? scLineUp : scLineDown;
    int32_t position = scrollBar_->Position();
    ScrollBarScroll(code, position);
    return true;
}

// The wheel and scroll messages go through the scroll bar, which reports back through OnScroll.
void TnbCustomNavBar::ScrollBarScroll(int code, int32_t& position) { scrollBar_->Scroll(this, TScrollCode(code), position); }

// ---- scroll buttons

void TnbCustomNavBar::InvalidateScrollButtons() { LayoutChanged(doRedraw); }

void TnbCustomNavBar::DoTopScrollButtonDown() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    if (info.TopScrollButtonState() & sDisabled) return;
    bottomButtonHeld_ = false;
    topButtonHeld_ = true;
    scrollTimer_->SetEnabled(true);
    // The press scrolls one link at once; the timer repeats the step while the button stays held.
    if (TnbNavBarGroup* group = ActiveGroup()) group->SetTopVisibleLinkIndex(group->TopVisibleLinkIndex() - 1);
    InvalidateScrollButtons();
}

void TnbCustomNavBar::DoBottomScrollButtonDown() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    if (info.BottomScrollButtonState() & sDisabled) return;
    topButtonHeld_ = false;
    bottomButtonHeld_ = true;
    scrollTimer_->SetEnabled(true);
    if (TnbNavBarGroup* group = ActiveGroup()) group->SetTopVisibleLinkIndex(group->TopVisibleLinkIndex() + 1);
    InvalidateScrollButtons();
}

void TnbCustomNavBar::DoTopScrollButtonUp() {
    topButtonHeld_ = false;
    scrollTimer_->SetEnabled(false);
    InvalidateScrollButtons();
}

void TnbCustomNavBar::DoBottomScrollButtonUp() {
    bottomButtonHeld_ = false;
    scrollTimer_->SetEnabled(false);
    InvalidateScrollButtons();
}

void TnbCustomNavBar::ScrollTimerTick() {
    // The held flags are recomputed from the current pointer each tick. Once the pointer is off
    // both buttons the timer stops and does not start again until the next press.
    topButtonHeld_ = IsPtTopScrollButton(targetPoint_);
    bottomButtonHeld_ = IsPtBottomScrollButton(targetPoint_);
    if (!topButtonHeld_ && !bottomButtonHeld_) {
        scrollTimer_->SetEnabled(false);
        return;
    }
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    TnbNavBarGroup* group = ActiveGroup();
    if (!group) return;
    if (topButtonHeld_ && !(info.TopScrollButtonState() & sDisabled)) group->SetTopVisibleLinkIndex(group->TopVisibleLinkIndex() - 1);
    else if (bottomButtonHeld_ && !(info.BottomScrollButtonState() & sDisabled))
        group->SetTopVisibleLinkIndex(group->TopVisibleLinkIndex() + 1);
}

// ---- hints

void TnbCustomNavBar::StartHintTimer() {
    if (TnbNavBarDragObject::Current() || dragging_) return;
    if (!Application().Active()) return;
    // Switching the timer off and on restarts its interval, so the hint waits the full delay after
    // each hot-tracking change.
    hintTimer_->SetEnabled(false);
    hintTimer_->SetEnabled(true);
}

void TnbCustomNavBar::StartLinkHint() {
    if (showLinksHint_ && hotTrackedLink_) StartHintTimer();
}

void TnbCustomNavBar::StartGroupHint() {
    if (showGroupsHint_ && hotTrackedGroup_) StartHintTimer();
}

void TnbCustomNavBar::StartOverflowPanelHint() {
    if (showOverflowPanelHints_ && (overflowHotIndex_ >= 0 || overflowSignHot_)) StartHintTimer();
}

void TnbCustomNavBar::HintTimerTick() {
    hintTimer_->SetEnabled(false);
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    // The hint is computed for the pointer's position at the moment the timer fires; empty text
    // shows nothing.
    info.CalculateHint(targetPoint_);
    if (info.hintText.empty()) return;
    hintWindow_->ShowHint(info.hintText, info.hintRect);
    hintShowing_ = true;
}

void TnbCustomNavBar::HideHint() {
    hintTimer_->SetEnabled(false);
    if (hintWindow_->Visible()) hintWindow_->Hide();
    hintShowing_ = false;
}

// ---- splitter and overflow panel

void TnbCustomNavBar::DoSplitterMouseDown() { splitterDragging_ = true; }

void TnbCustomNavBar::DoSplitterMouseUp() { splitterDragging_ = false; }

void TnbCustomNavBar::DoSplitterDrag() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    const int visible = VisibleGroupCount(), hidden = HiddenGroupCount();
    if (showGroupCaptions_ && hidden > 0 && info.SplitterAsksForOneMoreGroup(targetPoint_.Y)) {
        const int next = navigationPaneMaxVisibleGroups_ + 1;
        // Allows one more group. Once that reaches the visible count, the limit becomes -1: with
        // limit 2 and 3 visible, next is 3, so the limit becomes -1.
        SetNavigationPaneMaxVisibleGroups(next >= visible ? -1 : next);
    } else if (showGroupCaptions_ && hidden < visible && info.SplitterAsksForOneFewerGroup(targetPoint_.Y)) {
        const int limit = navigationPaneMaxVisibleGroups_;
        // Allows one fewer group. A limit of -1, or one above the visible count, becomes visible -
        // 1: with 4 visible, -1 becomes 3, and a limit of 3 becomes 2.
        SetNavigationPaneMaxVisibleGroups(limit == -1 || limit > visible ? visible - 1 : limit - 1);
    }
}

void TnbCustomNavBar::DoOverflowPanelMouseDown() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    // The button under the press point is remembered; the sign counts as pressed only when no
    // button was hit.
    overflowPressedIndex_ = info.OverflowButtonIndexAt(sourcePoint_);
    if (overflowPressedIndex_ < 0 && info.IsPtOverflowSign(sourcePoint_)) overflowSignPressed_ = true;
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::DoOverflowPanelMouseMove() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    const int index = info.OverflowButtonIndexAt(targetPoint_);
    if (index != overflowHotIndex_) {
        HideHint();
        overflowHotIndex_ = index;
        StartOverflowPanelHint();
        LayoutChanged(doRedraw);
    }
    const bool sign = info.IsPtOverflowSign(targetPoint_);
    if (sign != overflowSignHot_) {
        HideHint();
        overflowSignHot_ = sign;
        StartOverflowPanelHint();
        LayoutChanged(doRedraw);
    }
}

void TnbCustomNavBar::DoOverflowPanelMouseUp() {
    TnbNavBarViewInfo& info = Painter().ViewInfo();
    const int index = info.OverflowButtonIndexAt(targetPoint_);
    // A group is activated only when the release is over the same overflow button that was
    // pressed.
    if (index >= 0 && index == overflowPressedIndex_)
        if (TnbNavBarGroup* group = info.OverflowButtonGroup(index)) SetActiveGroup(group);
    if (info.IsPtOverflowSign(targetPoint_) && overflowSignPressed_) {
        overflowSignHot_ = true;
        // The sign's action receives the release point in screen coordinates.
        info.OverflowSignClicked(ClientToScreen(targetPoint_));
    }
    overflowPressedIndex_ = -1;
    // All overflow press and hover state is reset after every release in the panel.
    overflowSignPressed_ = overflowSignHot_ = false;
    LayoutChanged(doRedraw);
}

void TnbNavBarHintWindow::Paint() {
    // A hint window without a bar paints nothing.
    if (!bar_) return;
    TlnfCanvas canvas(Canvas());
    bar_->Painter().DrawHint(canvas, ClientRect(), Caption());
}
