/*
 * Keeps the bar's vertical look-and-feel scroll bar and its own copy of min, max, page and
 * position in step, and turns the control's scroll codes into positions before handing them on to
 * OnScroll. Values reach the control only through SetScrollParams, which also places the control
 * at the bar's right edge on every call. A separate helper keeps a hint window's rectangle on the
 * desktop before ShowHint shows it.
 */
#include "navbar/nbNavBar.h"

#include <algorithm>
#include "forms/Forms.h"
#include "graphics/FrameDraw.h"
#include "navbar/lnfScrollBar.h"

TnbNavBarScrollBar::TnbNavBarScrollBar(TnbCustomNavBar& bar, TScrollBarKind kind)
    : bar_(bar), kind_(kind), control_(std::make_unique<TlnfScrollBar>(nullptr)) {
    control_->SetKind(kind);
    control_->SetParent(&bar);
    // At design time the control stays hidden, whatever SetVisible is later given.
    if (bar.ComponentState() & csDesigning) control_->SetVisible(false);
    control_->OnScroll = [this](TObject* sender, TScrollCode code, int32_t& position) { Scroll(sender, code, position); };
    // Pushes the 0..100 defaults into the control and hides it, so the wrapper and the control
    // start out alike.
    Reset();
}

TnbNavBarScrollBar::~TnbNavBarScrollBar() {
    // The handler goes first, so the control no longer calls Scroll on a wrapper that is being
    // destroyed.
    control_->OnScroll = nullptr;
    control_->SetParent(nullptr);
}

void TnbNavBarScrollBar::Reset() {
    min_ = 0;
    max_ = 100;
    page_ = 0;
    position_ = 0;
    control_->UpdateScrollParams(min_, max_, true, page_, position_);
    SetVisible(false);
}

int TnbNavBarScrollBar::Width() const { return GetSystemMetrics(SM_CXVSCROLL); }

void TnbNavBarScrollBar::SetVisible(bool value) {
    visible_ = value;
    control_->SetVisible(value);
}

void TnbNavBarScrollBar::SetScrollParams(int32_t min, int32_t max, int32_t page, int32_t position) {
    if (max < min || max < page) throw EInvalidOperation("Scrollbar property out of range");
    // The upper limit is max - page, but never below min. Example: min 0, max 100, page 20,
    // position 95 gives 80; min 10, max 20, page 15 gives 10.
    position = std::clamp(position, min, std::max(min, max - page));
    const TRect client = bar_.ClientRect();
    // The bounds follow the bar on every call, even when the values below turn out unchanged.
    control_->SetBounds(client.Right - Width(), client.Top, Width(), client.Height());
    // Unchanged values return here, so largeChange_ keeps its old value.
    if (min == min_ && max == max_ && page == page_ && position == position_) return;
    min_ = min;
    max_ = max;
    page_ = page;
    position_ = position;
    control_->UpdateScrollParams(min, max, true, page, position);
    largeChange_ = page;
}

void TnbNavBarScrollBar::Scroll(TObject* sender, TScrollCode code, int32_t& position) {
    // Starts from the stored position. Example: max 100, page 20, position 80 and scPageDown with
    // largeChange_ 20 give next 100. SetPosition stores 80, but the caller and OnScroll are told
    // 100.
    int32_t next = position_;
    switch (code) {
    case scLineUp: next -= smallChange_; break;
    case scLineDown: next += smallChange_; break;
    case scPageUp: next -= largeChange_; break;
    case scPageDown: next += largeChange_; break;
    case scTop: next = min_; break;
    case scBottom: next = max_; break;
    case scPosition: case scTrack: next = position; break;
    case scEndScroll: break;
    }
    SetPosition(next);
    position = next;
    if (OnScroll) OnScroll(sender, code, position);
}

TRect KeepHintInside(const TRect& rect, const TRect& desktop) {
    int left = rect.Left, top = rect.Top;
    const int width = rect.Width(), height = rect.Height();
    // The right and bottom limits are taken from the desktop's width and height. Example: a
    // desktop of 1920 by 1080 and a hint 100 wide at left 1900 gives left 1820.
    if (top + height > desktop.Height()) top = desktop.Height() - height;
    if (left + width > desktop.Width()) left = desktop.Width() - width;
    // Applied last, so a hint larger than the desktop ends up aligned to the left and top edges.
    left = std::max(left, desktop.Left);
    top = std::max(top, desktop.Top);
    return Rect(left, top, left + width, top + height);
}

void TnbNavBarHintWindow::ShowHint(const WideString& text, const TRect& rect) {
    SetCaption(text);
    SetBoundsRect(KeepHintInside(rect, Screen().DesktopRect()));
    Show();
    Invalidate();
}

void TnbNavBarScrollBar::SetLook(bool native, int kind) {
    TlnfLookAndFeel& look = control_->LookAndFeel();
    look.SetNativeStyle(native);
    // The kind is only set for a non-native look; a negative kind leaves the current one.
    if (!native && kind >= 0) look.SetKind(TlnfLookAndFeelKind(kind));
}
