/*
 * Base behaviour shared by all controls: the windowless TControl, the windowed TWinControl, and
 * the custom-painted and graphic kinds. Messages enter through Perform, which drops input for a
 * disabled chain and passes the rest to WindowProc, normally WndProc. TWinControl::WndProc sends
 * mouse messages to the windowless child under the point, handles keys, focus and sizing, and
 * hands everything else to TControl::WndProc. Children sit in their parent's controls_, whose
 * order is paint order, reversed hit-test order and tab order at once. Handles are made on demand,
 * parents first, and destroyed children first; painting fills a back buffer, erasing, then the
 * window, then its windowless children.
 */
#include "forms/Controls.h"

#include <algorithm>
#include <limits>

#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/WidgetSet.h"
#include "graphics/FrameDraw.h"
#include "graphics/Regions.h"

// Text before the first bar is the short hint and text after it the long hint; with no bar both
// are the whole string. Example: "Open|Opens a file" gives "Open" and "Opens a file".
WideString GetShortHint(const WideString& hint) {
    size_t bar = hint.find(u'|');
    return bar == WideString::npos ? hint : hint.substr(0, bar);
}

// Only the first bar splits, so "a|b|c" gives "b|c" as the long hint.
WideString GetLongHint(const WideString& hint) {
    size_t bar = hint.find(u'|');
    return bar == WideString::npos ? hint : hint.substr(bar + 1);
}

// Only the root of the parent chain counts: the result is null when that root is not a form, even
// if a form lies further down the chain.
TCustomForm* GetParentForm(const TControl* control) {
    const TControl* top = control;
    while (top && top->Parent()) top = top->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

namespace {

// The window whose WM_SETCURSOR is being handled (main thread only).
TWinControl*& CursorWindow() {
    // TWinControl::WndProc sets it around its WM_SETCURSOR dispatch and puts the previous value
    // back, so SetMouseCursor reaches the right window and does nothing otherwise.
    static TWinControl* window = nullptr;
    return window;
}

bool IsMouseMessage(uint32_t msg) {
    return (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) || msg == WM_MOUSELEAVE;
}

// Copies between canvases pixel for pixel.
void Blit(TCanvas& dest, const TRect& destRect, TCanvas& source, const TRect& sourceRect) {
    // The canvas's own copy mode is saved and restored, so callers keep whatever mode they had.
    uint32_t mode = dest.CopyMode();
    dest.SetCopyMode(cmSrcCopy);
    dest.CopyRect(destRect, source, sourceRect);
    dest.SetCopyMode(mode);
}

void MakeBuffer(TBitmap& bitmap, int width, int height) {
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit) bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    // Negative sizes become 0, which leaves an empty bitmap that callers test before painting.
    bitmap.SetSize(std::max(width, 0), std::max(height, 0));
}

}  // namespace

// The drag machinery (DragDrop.cpp).
bool DragMouseMessage(TControl* control, const TMessage& message);
bool DragKey(uint16_t key);
void DragControlDestroyed(TControl* control);
void NoteMousePosition(TPoint screen);

void SetMouseCursor(TCursor cursor) {
    // Takes effect only while a WM_SETCURSOR is being dispatched, when CursorWindow is set.
    if (TWinControl* window = CursorWindow(); window && window->HandleAllocated()) window->Handle()->SetCursor(cursor);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
    Application().ControlCreated(this);
    // Perform calls WindowProc, so replacing it intercepts every message; by default it is
    // WndProc.
    WindowProc = [this](TMessage& message) { WndProc(message); };
    // fontFromParent_ tells an assignment from ParentFontChanged apart from a font set by the
    // program.
    font_->OnChange = [this](TObject*) {
        // A font set on the control itself stops it following its parent's.
        if (!fontFromParent_) parentFont_ = false;
        Perform(CM_FONTCHANGED);
    };
}

TControl::~TControl() {
    // destroying_ stops later clicks, drags and popups; the drag machinery and Application forget
    // the control before it leaves its parent.
    Destroying();
    destroying_ = true;
    DragControlDestroyed(this);
    Application().ControlDestroyed(this);
    actionLink_.reset();
    if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    // Changing parent is remove-then-insert; InsertControl sets parent_ and applies the new
    // parent's inherited properties.
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::ConstrainSize(int& width, int& height) const {
    // A zero limit means none. Min is applied before max, so if they conflict max wins: MinWidth
    // 100 and MaxWidth 50 turn 30 into 100, then 50.
    if (constraints_.MinWidth > 0 && width < constraints_.MinWidth) width = constraints_.MinWidth;
    if (constraints_.MaxWidth > 0 && width > constraints_.MaxWidth) width = constraints_.MaxWidth;
    if (constraints_.MinHeight > 0 && height < constraints_.MinHeight) height = constraints_.MinHeight;
    if (constraints_.MaxHeight > 0 && height > constraints_.MaxHeight) height = constraints_.MaxHeight;
    width = std::max(width, 0);
    height = std::max(height, 0);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    ConstrainSize(width, height);
    // Bounds are compared after constraining, so a request that the constraints bring back to the
    // current size does nothing.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool resized = width != width_ || height != height_;
    // A windowless control repaints its old area in the parent before moving and its new area
    // after.
    if (!dynamic_cast<TWinControl*>(this) && parent_) parent_->InvalidateRect(BoundsRect());
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    UpdateBoundsToHandle();
    // aligning_ stops the recursion that would follow when AlignControls itself calls SetBounds on
    // aligned children.
    if (parent_ && align_ != TAlign::alNone && !parent_->aligning_) parent_->Realign();
    if (!dynamic_cast<TWinControl*>(this)) InvalidateControl();
    if (resized) Resize();
}

// Takes bounds reported by the window without sending them back to it, so no loop starts.
void TControl::UpdateBoundsFromHandle(int left, int top, int width, int height) {
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (resized) Resize();
}

void TControl::SetClientSize(int width, int height) {
    TRect client = ClientRect();
    // The frame around the client area is kept: width 200 with client width 180, asked for 100,
    // becomes 120.
    SetBounds(left_, top_, width_ - client.Width() + width, height_ - client.Height() + height);
}

void TControl::SetConstraints(const TSizeConstraints& value) {
    constraints_ = value;
    const TRect before = BoundsRect();
    // Reapplying the current bounds runs them through the new constraints.
    SetBounds(left_, top_, width_, height_);
    // A window whose size they leave as it is still learns them.
    if (BoundsRect() == before) UpdateBoundsToHandle();
}

TPoint TControl::ClientOrigin() const {
    // Adds each parent's offset up the chain; TWinControl asks its window instead.
    if (!parent_) return Point(left_, top_);
    TPoint origin = parent_->ClientOrigin();
    return Point(origin.X + left_, origin.Y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    TPoint origin = ClientOrigin();
    return Point(origin.X + p.X, origin.Y + p.Y);
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    TPoint origin = ClientOrigin();
    return Point(p.X - origin.X, p.Y - origin.Y);
}

TPoint TControl::ClientToParent(const TPoint& p, const TWinControl* ancestor) const {
    TPoint result = p;
    const TControl* control = this;
    // Stops at ancestor or at the root, whichever comes first. Example: a control at (10, 5) in a
    // panel at (20, 30), point (1, 1), gives (31, 36) in the panel's parent.
    while (control && control != ancestor) {
        if (!control->parent_) break;
        result.X += control->left_;
        result.Y += control->top_;
        control = control->parent_;
    }
    return result;
}

void TControl::SetAlign(TAlign value) {
    if (value == align_) return;
    align_ = value;
    if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    // The message goes first so a windowed control shows or hides its window before the parent
    // realigns and repaints.
    Perform(CM_VISIBLECHANGED, value ? 1 : 0);
    if (parent_) {
        if (align_ != TAlign::alNone) parent_->Realign();
        parent_->Invalidate();
    }
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Perform(CM_ENABLEDCHANGED);
}

bool TControl::EnabledWithParents() const {
    // One disabled control anywhere up the chain disables all below it.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

void TControl::SetText(const WideString& value) {
    if (value == text_) return;
    text_ = value;
    Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool value) {
    // An explicit setting detaches from the parent even when the value is unchanged.
    parentShowHint_ = false;
    if (value == showHint_) return;
    showHint_ = value;
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool value) {
    parentShowHint_ = value;
    // Takes the parent's current value without sending CM_SHOWHINTCHANGED.
    if (value && parent_) showHint_ = parent_->ShowHint();
}

void TControl::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    // An explicit color stops following the parent's.
    parentColor_ = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
    if (value == parentColor_) return;
    parentColor_ = value;
    if (value && parent_) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    if (!parentColor_ || !parent_) return;
    // Only a real difference sends CM_COLORCHANGED, which windowed controls pass on to their
    // children.
    if (color_ != parent_->Color()) {
        color_ = parent_->Color();
        Perform(CM_COLORCHANGED);
    }
}

void TControl::SetParentFont(bool value) {
    if (value == parentFont_) return;
    parentFont_ = value;
    if (value && parent_) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    // The flag keeps the font's OnChange from clearing parentFont_; the Assign still sends
    // CM_FONTCHANGED through it.
    fontFromParent_ = true;
    font_->Assign(parent_->Font());
    fontFromParent_ = false;
}

void TControl::PrepareCanvas(TCanvas& canvas) const {
    canvas.Font().Assign(*font_);
    canvas.Brush().SetColor(color_);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void TControl::SetCursor(TCursor value) {
    if (value == cursor_) return;
    cursor_ = value;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == popupMenu_) return;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = menu;
    // The free notification lets Notification clear popupMenu_ when the menu is destroyed.
    if (popupMenu_) popupMenu_->FreeNotification(this);
}

void TControl::SetBiDiMode(TBiDiMode value) {
    if (value == biDiMode_) return;
    biDiMode_ = value;
    Perform(CM_BIDIMODECHANGED);
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* action) {
    // nullptr drops the link entirely.
    if (!action) {
        actionLink_.reset();
        return;
    }
    if (!actionLink_) actionLink_ = CreateActionLink();
    // The old action's notification is removed before the link points at the new one.
    if (actionLink_->Action()) actionLink_->Action()->RemoveFreeNotification(this);
    actionLink_->SetAction(action);
    action->FreeNotification(this);
    ActionChange(action, true);
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() {
    return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TBasicAction* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action) return;
    // With checkDefaults only properties still at their default follow the action: an empty
    // caption or hint, and enabled or visible still true.
    if (!checkDefaults || Caption().empty()) SetCaption(action->Caption());
    if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
    if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
    if (!checkDefaults || visible_) SetVisible(action->Visible());
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == popupMenu_) popupMenu_ = nullptr;
    if (actionLink_ && component == actionLink_->Action()) actionLink_.reset();
}

// Mouse and keyboard input: what the window system gives no disabled window, nor any window inside
// one. Leaving the mouse still arrives, so that hover states end.
static bool IsInputMessage(uint32_t msg) {
    if (IsMouseMessage(msg)) return msg != WM_MOUSELEAVE;
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_CHAR ||
           msg == WM_SYSCHAR;
}

intptr_t TControl::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Input to a disabled chain returns 0 without reaching WindowProc; Result starts at 0 for
    // every message.
    if (IsInputMessage(msg) && !EnabledWithParents()) return 0;
    TMessage message{msg, wParam, lParam, 0};
    if (WindowProc) WindowProc(message);
    else WndProc(message);
    return message.Result;
}

void TControl::WndProc(TMessage& message) {
    if (IsMouseMessage(message.Msg)) {
        DispatchMouse(message);
        return;
    }
    switch (message.Msg) {
    case CM_MOUSEENTER: MouseEnter(); break;
    case CM_MOUSELEAVE: MouseLeave(); break;
    // LParam carries a pointer to the THintInfo being filled.
    case CM_HINTSHOW: message.Result = HintShow(*reinterpret_cast<THintInfo*>(message.LParam)); break;
    case CM_TEXTCHANGED: TextChanged(); break;
    case CM_ENABLEDCHANGED: EnabledChanged(); break;
    case CM_PARENTENABLEDCHANGED: ParentEnabledChanged(); break;
    case CM_VISIBLECHANGED: VisibleChanged(); break;
    case CM_SHOWINGCHANGED: ShowingChanged(); break;
    case CM_FONTCHANGED: FontChanged(); break;
    case CM_COLORCHANGED: ColorChanged(); break;
    case CM_SYSCOLORCHANGE: SysColorChange(); break;
    case CM_PARENTCOLORCHANGED: ParentColorChanged(); break;
    case CM_PARENTFONTCHANGED: ParentFontChanged(); break;
    case CM_BIDIMODECHANGED: BiDiModeChanged(); break;
    case CM_DIALOGCHAR:
        message.Result = DialogChar(char16_t(message.WParam), TShiftState(message.LParam)) ? 1 : 0;
        break;
    case CM_HITTEST:
        // LParam packs client coordinates as signed words, so points left of or above the control
        // come out negative.
        message.Result = HitTest(LoWordSigned(message.LParam), HiWordSigned(message.LParam));
        break;
    case WM_NCHITTEST: {
        // The point comes in screen coordinates.
        TPoint at = ScreenToClient(Point(LoWordSigned(message.LParam), HiWordSigned(message.LParam)));
        message.Result = HitTest(at.X, at.Y);
        break;
    }
    case WM_SETCURSOR: message.Result = SetCursorHook(LoWordSigned(message.LParam)) ? 1 : 0; break;
    case WM_CANCELMODE:
    case CM_CANCELMODE: CancelMode(); break;
    case WM_SYSCOMMAND: SysCommand(message); break;
    default: DefaultHandler(message); break;
    }
}

void TControl::DispatchMouse(TMessage& message) {
    int x = LoWordSigned(message.LParam);
    int y = HiWordSigned(message.LParam);
    TShiftState shift = MouseShiftState(message.WParam);
    // The position is recorded for every mouse message except the wheel, whose LParam is already
    // on the screen, and the leave.
    if (message.Msg != WM_MOUSEWHEEL && message.Msg != WM_MOUSELEAVE) NoteMousePosition(ClientToScreen(Point(x, y)));
    // While this control is dragged, its mouse messages move and drop the drag.
    if (DragMouseMessage(this, message)) {
        // Button states are cleared so the release that ends a drag makes no Click.
        controlState_ &= ~(csClicked | csLButtonDown);
        return;
    }
    switch (message.Msg) {
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A double click also marks csClicked, so its release clicks too.
        if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
        controlState_ |= csLButtonDown;
        if (message.Msg == WM_LBUTTONDBLCLK) {
            if (controlStyle_ & csDoubleClicks) DblClick();
            shift |= ssDouble;
        }
        MouseDown(TMouseButton::mbLeft, shift, x, y);
        // Automatic dragging starts on a plain press only, never on a double click.
        if (dragMode_ == TDragMode::dmAutomatic && !destroying_ && !(shift & ssDouble)) BeginDrag(false);
        break;
    case WM_LBUTTONUP: {
        // The flag is read before it is cleared, so MouseUp handlers already see the button as
        // released.
        bool clicked = (controlState_ & csClicked) != 0;
        controlState_ &= ~(csClicked | csLButtonDown);
        MouseUp(TMouseButton::mbLeft, shift, x, y);
        TRect client = ClientRect();
        // The click counts only when the button comes up over the control.
        if (clicked && !destroying_ && x >= 0 && y >= 0 && x < client.Width() && y < client.Height()) Click();
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: MouseDown(TMouseButton::mbRight, shift, x, y); break;
    case WM_RBUTTONUP:
        MouseUp(TMouseButton::mbRight, shift, x, y);
        // The menu opens after OnMouseUp, at the release point in screen coordinates, with this
        // control recorded as its popup component.
        if (popupMenu_ && popupMenu_->AutoPopup() && !destroying_) {
            TPoint at = ClientToScreen(Point(x, y));
            popupMenu_->SetPopupComponent(this);
            popupMenu_->Popup(at.X, at.Y);
        }
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: MouseDown(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_MBUTTONUP: MouseUp(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_MOUSEWHEEL:
        // WParam: key flags in the low word, the signed wheel delta in the high word; LParam: the
        // screen position.
        message.Result = DoMouseWheel(MouseShiftState(message.WParam & 0xFFFF), int16_t(uint16_t(message.WParam >> 16)),
                                      Point(x, y)) ? 1 : 0;
        break;
    default: break;
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    return handled;
}

void TControl::Click() {
    // A handler of the control's own wins; otherwise the linked action runs (with its update,
    // auto-check and list handling).
    if (OnClick) OnClick(this);
    else if (actionLink_ && actionLink_->Action()) actionLink_->Execute(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::InvalidateControl() {
    // Marks the control's area in its parent; a hidden control paints nothing and is not marked.
    if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
}

// Windowless controls repaint through their parent; TWinControl overrides this with its own
// window.
void TControl::Invalidate() { InvalidateControl(); }

void TControl::Repaint() {
    if (parent_) parent_->Repaint();
}

void TControl::Update() {
    if (parent_) parent_->Update();
}

void TControl::BringToFront() {
    // Order in the parent's list is paint order, reversed hit-test order and tab order, so
    // bringing to front also moves the control last in tab order.
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (auto* win = dynamic_cast<TWinControl*>(this); win && win->handle_) win->handle_->BringToFront();
    parent_->Invalidate();
}

void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Going to the front of the list paints it first, under its siblings, and puts it first in tab
    // order.
    list.insert(list.begin(), this);
    if (auto* win = dynamic_cast<TWinControl*>(this); win && win->handle_) win->handle_->SendToBack();
    parent_->Invalidate();
}

// A bare TControl draws nothing here; the windowed and graphic kinds override this.
void TControl::PaintTo(TCanvas& canvas, int x, int y) {
    (void)canvas;
    (void)x;
    (void)y;
}

// ---------------------------------------------------------------------------------------------
// TControlActionLink

bool TControlActionLink::IsCaptionLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    // A property counts as linked while the control still shows exactly the action's value.
    return action && control_->Caption() == action->Caption();
}

bool TControlActionLink::IsEnabledLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    return action && control_->Enabled() == action->Enabled();
}

bool TControlActionLink::IsHintLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    return action && control_->Hint() == action->Hint();
}

bool TControlActionLink::IsVisibleLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    return action && control_->Visible() == action->Visible();
}

bool TControlActionLink::IsOnExecuteLinked() {
    // The control never copies the action's handler: with no OnClick of its own it runs the
    // action (TControl::Click).
    return Action() != nullptr && !control_->OnClick;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    // Windowed controls accept child controls unless a subclass removes the style.
    controlStyle_ |= csAcceptsControls;
}

TWinControl::~TWinControl() {
    Destroying();
    destroying_ = true;
    // The window goes before the children, and takes their windows with it.
    DestroyHandle();
    // The children go with their parent, last first, as the framework frees them; an owned one
    // leaves its owner's list as it goes.
    while (!controls_.empty()) {
        TControl* child = controls_.back();
        controls_.pop_back();
        // Clearing parent_ first keeps the child's destructor from calling RemoveControl on this
        // list while it is being emptied.
        child->parent_ = nullptr;
        delete child;
    }
}

void TWinControl::InsertControl(TControl* control) {
    // Adding a child already here does nothing.
    if (!control || control->parent_ == this) return;
    if (control->parent_) control->parent_->RemoveControl(control);
    controls_.push_back(control);
    control->parent_ = this;
    // The new child takes the parent's hint setting, color and font where it follows them, and
    // re-checks its enabled state.
    if (control->parentShowHint_) control->showHint_ = ShowHint();
    control->ParentColorChanged();
    control->ParentFontChanged();
    control->Perform(CM_PARENTENABLEDCHANGED);
    // A windowed child gets its window at once only when this control already has one.
    if (auto* win = dynamic_cast<TWinControl*>(control); win && handle_) win->HandleNeeded();
    if (control->align_ != TAlign::alNone) Realign();
    Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Focus held by the removed window, or by anything inside it, is cleared before its window
        // is destroyed.
        if (TCustomForm* form = GetParentForm(this); form && form->ActiveControl() &&
            (form->ActiveControl() == win || win->ContainsControl(form->ActiveControl())))
            form->SetActiveControl(nullptr);
        win->DestroyHandle();
    }
    controls_.erase(it);
    control->parent_ = nullptr;
    if (control == mouseCapture_) mouseCapture_ = nullptr;
    // While this control is being destroyed, no realign or repaint follows.
    if (!destroying_) {
        if (control->align_ != TAlign::alNone) Realign();
        Invalidate();
    }
}

TControl* TWinControl::ControlAtPos(const TPoint& pos, bool allowDisabled, bool allowWinControls) const {
    // Walks from the last-added child, the topmost, so overlapping controls are found in paint
    // order reversed.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* control = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(control)) continue;
        if (!control->Visible() || (!allowDisabled && !control->Enabled())) continue;
        TRect r = control->BoundsRect();
        // Bounds are in this control's client coordinates, right and bottom exclusive; the hit
        // test gets the point in the child's own coordinates.
        if (pos.X < r.Left || pos.Y < r.Top || pos.X >= r.Right || pos.Y >= r.Bottom) continue;
        // A control may declare parts of itself transparent to the mouse.
        intptr_t hit = control->Perform(CM_HITTEST, 0, MakeLParam(pos.X - r.Left, pos.Y - r.Top));
        if (hit == HTTRANSPARENT) continue;
        return control;
    }
    return nullptr;
}

bool TWinControl::ContainsControl(const TControl* control) const {
    // A control counts as containing itself.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

TWidgetHandle* TWinControl::Handle() {
    HandleNeeded();
    return handle_.get();
}

void TWinControl::HandleNeeded() {
    // No window is made during destruction; the parent's window comes first.
    if (handle_ || destroying_) return;
    if (Parent()) Parent()->HandleNeeded();
    // Making the parent's window may already have made this one through CreateChildHandles, hence
    // the second check.
    if (!handle_) CreateWnd();
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Caption();
    // The style carries visibility, disabled state and tab stop into the new window.
    params.Style = WS_CHILD | (Visible() ? WS_VISIBLE : 0) | (Enabled() ? 0 : WS_DISABLED) | (tabStop_ ? WS_TABSTOP : 0);
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WndParent = Parent();
    params.WinClassName = "TWinControl";
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // csCreating is set only while the widget set builds the handle.
    controlState_ |= csCreating;
    handle_ = WidgetSet().CreateHandle(*this, params);
    controlState_ &= ~csCreating;
    handle_->SetBounds(BoundsRect());
    handle_->SetEnabled(Enabled());
    // shownCursor_ records what the window now shows, so WndProc does not set the same cursor
    // again.
    shownCursor_ = Cursor();
    if (Cursor() != crDefault) handle_->SetCursor(Cursor());
    for (int bar : {SB_HORZ, SB_VERT})
        if (ScrollBar(bar).Visible) handle_->SetScrollBar(bar, ScrollBar(bar));
    InitializeHandle();
    // Children are made after InitializeHandle, so they are created inside a window that is set
    // up.
    CreateChildHandles();
    // A hidden child is hidden explicitly: the window system would otherwise show it together
    // with its parent.
    handle_->SetVisible(Parent() ? Visible() : Showing());
}

void TWinControl::CreateChildHandles() {
    for (TControl* child : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(child); win && !win->handle_) win->CreateWnd();
}

void TWinControl::DestroyWnd() { DestroyHandle(); }

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    // csDestroyingHandle marks the control while its window and its children's windows go.
    controlState_ |= csDestroyingHandle;
    // Children first: their windows live inside this one.
    for (TControl* child : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
    handle_.reset();
    controlState_ &= ~csDestroyingHandle;
}

void TWinControl::RecreateWnd() {
    // Without a window nothing is recreated; the next HandleNeeded builds one.
    if (!handle_) return;
    DestroyWnd();
    CreateWnd();
}

bool TWinControl::Showing() const {
    if (!Visible()) return false;
    // A control with no parent is never showing here.
    return Parent() ? Parent()->Showing() : false;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    int oldWidth = Width();
    int oldHeight = Height();
    TControl::SetBounds(left, top, width, height);
    // Children are anchored and realigned only when the size changes: a move leaves client
    // coordinates as they are.
    if (Width() != oldWidth || Height() != oldHeight) {
        AnchorChildren(oldWidth, oldHeight);
        Realign();
        Invalidate();
    }
}

void TWinControl::UpdateBoundsToHandle() {
    if (handle_) handle_->SetBounds(BoundsRect());
}

void TWinControl::AnchorChildren(int oldWidth, int oldHeight) {
    int dw = Width() - oldWidth;
    int dh = Height() - oldHeight;
    // An old size of 0 x 0 is the first sizing, and children keep their positions. Example: a
    // child spanning 10..60 with akLeft and akRight, parent 40 wider, spans 10..100; with akRight
    // alone it moves to 50..100.
    if (oldWidth == 0 && oldHeight == 0) return;
    for (TControl* child : controls_) {
        // Aligned children are placed by Realign instead.
        if (child->Align() != TAlign::alNone) continue;
        TAnchors a = child->Anchors();
        TRect r = child->BoundsRect();
        if (a & akRight) {
            if (a & akLeft) r.Right += dw;
            else { r.Left += dw; r.Right += dw; }
        }
        if (a & akBottom) {
            if (a & akTop) r.Bottom += dh;
            else { r.Top += dh; r.Bottom += dh; }
        }
        if (!(r == child->BoundsRect())) child->SetBoundsRect(r);
    }
}

void TWinControl::SetText(const WideString& value) {
    if (value == GetText()) return;
    TControl::SetText(value);
    // The window's text follows the control's.
    if (handle_) handle_->SetText(value);
}

TPoint TWinControl::ClientOrigin() const {
    if (handle_) return handle_->ClientOrigin();
    return TControl::ClientOrigin();
}

void TWinControl::VisibleChanged() {
    if (handle_) handle_->SetVisible(Visible());
    else if (Visible() && Parent() && Parent()->HandleAllocated()) HandleNeeded();
    Perform(CM_SHOWINGCHANGED);
}

void TWinControl::EnabledChanged() {
    if (handle_) handle_->SetEnabled(Enabled());
    // A disabled control gives the focus up.
    if (!Enabled()) {
        if (TCustomForm* form = GetParentForm(this); form && form->ActiveControl() == this) form->SetActiveControl(nullptr);
    }
    Invalidate();
}

bool TWinControl::CanFocus() const {
    // Every control from this one up must be visible and enabled, and the root must be a form.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return GetParentForm(this) != nullptr;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    // Throws rather than ignoring the request.
    if (!CanFocus() || !form)
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    form->SetActiveControl(this);
}

bool TWinControl::Focused() const {
    TCustomForm* form = GetParentForm(this);
    return form && form->ActiveControl() == this;
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    // Only windowed siblings count. Example: in [Label1, Edit1, Label2, Edit2], Edit2's order is
    // 1.
    int order = 0;
    for (TControl* sibling : Parent()->controls_) {
        if (sibling == this) return order;
        if (dynamic_cast<TWinControl*>(sibling)) ++order;
    }
    return -1;
}

void TWinControl::SetTabOrder(int value) {
    if (!Parent()) return;
    // Tab order is the order of the windowed children in the parent's list.
    auto& list = Parent()->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The control goes before the windowed sibling at the wanted position; a value that matches
    // none, negative or too large, puts it last. Example: Edit0 set to 1 in [Edit1, Label, Edit2]
    // gives [Edit1, Label, Edit0, Edit2].
    int order = 0;
    auto it = list.begin();
    for (; it != list.end(); ++it) {
        if (!dynamic_cast<TWinControl*>(*it)) continue;
        if (order == value) break;
        ++order;
    }
    list.insert(it, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    // Depth first, parent before its children; a container without a tab stop still contributes
    // its children.
    for (TControl* child : controls_) {
        auto* win = dynamic_cast<TWinControl*>(child);
        if (!win) continue;
        if (win->TabStop()) list.push_back(win);
        win->GetTabOrderList(list);
    }
}

void TWinControl::SetBorderWidth(int value) {
    if (value == borderWidth_) return;
    // Negative widths become 0.
    borderWidth_ = std::max(value, 0);
    Realign();
    Invalidate();
}

TRect TWinControl::ClientRect() const {
    int width = Width();
    int height = Height();
    // Slot 1 is the vertical bar, which takes width; slot 0 the horizontal, which takes height.
    if (scrollBars_[1].Visible) width = std::max(0, width - GetSystemMetrics(SM_CXVSCROLL));
    if (scrollBars_[0].Visible) height = std::max(0, height - GetSystemMetrics(SM_CYHSCROLL));
    return Rect(0, 0, width, height);
}

void TWinControl::SetScrollBar(int bar, const TScrollBarInfo& info) {
    TScrollBarInfo& current = scrollBars_[bar == SB_VERT ? 1 : 0];
    if (current == info) return;
    // Only a change of visibility alters the client area, so only that realigns.
    const bool resized = current.Visible != info.Visible;
    current = info;
    if (handle_) handle_->SetScrollBar(bar == SB_VERT ? SB_VERT : SB_HORZ, current);
    if (resized) {
        Realign();
        Invalidate();
    }
}

void TWinControl::Invalidate() {
    if (handle_) handle_->Invalidate();
}

void TWinControl::InvalidateRect(const TRect& rect) {
    // Empty or inverted rectangles are ignored.
    if (handle_ && rect.Left < rect.Right && rect.Top < rect.Bottom) handle_->InvalidateRect(rect);
}

void TWinControl::Repaint() {
    if (!handle_) return;
    handle_->Invalidate();
    handle_->Update();
}

void TWinControl::Update() {
    if (handle_) handle_->Update();
}

void TWinControl::Realign() {
    // alignLevel_ defers aligning, aligning_ blocks re-entry from children's SetBounds, and
    // destroyed controls are not aligned.
    if (alignLevel_ > 0 || aligning_ || destroying_) return;
    TRect rect = ClientRect();
    // Children are laid inside the client area less borderWidth_ on every side.
    rect.Left += borderWidth_;
    rect.Top += borderWidth_;
    rect.Right -= borderWidth_;
    rect.Bottom -= borderWidth_;
    aligning_ = true;
    AlignControls(nullptr, rect);
    aligning_ = false;
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
    (void)control;
    // Top, bottom, left and right bands take their edges in turn, each kind in the order of
    // the controls' positions; alClient fills what is left.
    auto place = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* child : controls_)
            if (child->Visible() && child->Align() == align) list.push_back(child);
        // Bottom bands sort by bottom edge, lowest first, and right bands by right edge, rightmost
        // first, so the control nearest each edge takes it.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case TAlign::alTop: return a->Top() < b->Top();
            case TAlign::alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case TAlign::alLeft: return a->Left() < b->Left();
            case TAlign::alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            default: return false;
            }
        });
        // Example: client 200 x 100 with a top band 20 high, a left band 30 wide and a client
        // control gives (0, 0, 200, 20), (0, 20, 30, 100) and (30, 20, 200, 100).
        for (TControl* child : list) {
            int w = child->Width();
            int h = child->Height();
            switch (align) {
            case TAlign::alTop:
                child->SetBounds(rect.Left, rect.Top, rect.Width(), h);
                // The remaining area shrinks by the size the child actually took, which its
                // constraints may change.
                rect.Top += child->Height();
                break;
            case TAlign::alBottom:
                child->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
                rect.Bottom -= child->Height();
                break;
            case TAlign::alLeft:
                child->SetBounds(rect.Left, rect.Top, w, rect.Height());
                rect.Left += child->Width();
                break;
            case TAlign::alRight:
                child->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
                rect.Right -= child->Width();
                break;
            case TAlign::alClient:
                child->SetBounds(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
                break;
            default: break;
            }
        }
    };
    place(TAlign::alTop);
    place(TAlign::alBottom);
    place(TAlign::alLeft);
    place(TAlign::alRight);
    place(TAlign::alClient);
}

void TWinControl::WndProc(TMessage& message) {
    if (IsMouseMessage(message.Msg) && message.Msg != WM_MOUSEWHEEL && message.Msg != WM_MOUSELEAVE) {
        // Mouse messages over a windowless child go to that child, in its own coordinates; while
        // a button is held, the child that took the press keeps them.
        TPoint pos = Point(LoWordSigned(message.LParam), HiWordSigned(message.LParam));
        TControl* target = nullptr;
        // Capture holds only while the captured control is still this window's child.
        if (mouseCapture_ && mouseCapture_->Parent() == this) target = mouseCapture_;
        else target = ControlAtPos(pos, false, false);
        if (message.Msg == WM_MOUSEMOVE || message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN) {
            // The mouse control is updated on moves and left or right presses only.
            Application().SetMouseControl(target ? target : this);
            // The control under the mouse may set the cursor itself; otherwise the window shows
            // the cursor of the windowless child under the mouse, else its own.
            TControl* over = target ? target : this;
            TPoint local = target ? Point(pos.X - target->Left(), pos.Y - target->Top()) : pos;
            // The hit test runs in the coordinates of whichever control is under the mouse.
            intptr_t hit = over->Perform(CM_HITTEST, 0, MakeLParam(local.X, local.Y));
            // The previous cursor window is put back afterwards, so nested dispatches each keep
            // their own.
            TWinControl* previous = CursorWindow();
            CursorWindow() = this;
            bool setByControl = over->Perform(WM_SETCURSOR, 0, MakeLParam(int(hit), int(message.Msg))) != 0;
            CursorWindow() = previous;
            TCursor cursor = target && target->Cursor() != crDefault ? target->Cursor() : Cursor();
            // The minimum value matches no real cursor, so the next time the control does not set
            // it, the window's cursor is sent again.
            if (setByControl) shownCursor_ = std::numeric_limits<TCursor>::min();   // unknown: the control chose
            else if (handle_ && cursor != shownCursor_) {
                shownCursor_ = cursor;
                handle_->SetCursor(cursor);
            }
        }
        // With no windowless child under the point, the message falls through and this control
        // handles it itself.
        if (target && target != this) {
            bool down = message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN || message.Msg == WM_MBUTTONDOWN;
            bool up = message.Msg == WM_LBUTTONUP || message.Msg == WM_RBUTTONUP || message.Msg == WM_MBUTTONUP;
            // Only controls with csCaptureMouse capture on a press; any release ends the capture.
            if (down && (target->ControlStyle() & csCaptureMouse)) mouseCapture_ = target;
            if (up) mouseCapture_ = nullptr;
            message.Result = target->Perform(message.Msg, message.WParam,
                                             MakeLParam(pos.X - target->Left(), pos.Y - target->Top()));
            return;
        }
    }
    if (message.Msg == WM_MOUSELEAVE) {
        // The leave is not passed on, so DispatchMouse never sees it here.
        mouseCapture_ = nullptr;
        Application().SetMouseControl(nullptr);
        return;
    }
    switch (message.Msg) {
    case WM_SETFOCUS:
        // Focus is recorded through the form's active control; the form itself is never made its
        // own active control.
        if (TCustomForm* form = GetParentForm(this); form && form != this) form->SetActiveControl(this);
        return;
    case WM_KILLFOCUS: KillFocus(); return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        uint16_t key = uint16_t(message.WParam);
        if (DragKey(key)) {   // Esc cancels a drag
            message.Result = 1;
            return;
        }
        // The shift state is packed into LParam from bit 24 up.
        TShiftState shift = TShiftState(message.LParam >> 24);
        TCustomForm* form = GetParentForm(this);
        // Form shortcuts come before the preview and the control.
        if (form && form->IsShortCut(key, shift)) { message.Result = 1; return; }
        if (form && form != this && form->KeyPreview()) {
            form->KeyDown(key, shift);
            // A preview handler that sets key to 0 keeps the key from the control.
            if (key == 0) return;
        }
        KeyDown(key, shift);
        // Enter, Esc and Tab that nobody took are the form's: default and cancel buttons, and
        // moving the focus.
        if (key == 0) message.Result = 1;
        else if (form && (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB))
            message.Result = form->Perform(CM_DIALOGKEY, key, shift);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        uint16_t key = uint16_t(message.WParam);
        TShiftState shift = TShiftState(message.LParam >> 24);
        TCustomForm* form = GetParentForm(this);
        if (form && form != this && form->KeyPreview()) {
            form->KeyUp(key, shift);
            if (key == 0) return;
        }
        KeyUp(key, shift);
        return;
    }
    case WM_CHAR: {
        char16_t ch = char16_t(message.WParam);
        TCustomForm* form = GetParentForm(this);
        if (form && form != this && form->KeyPreview()) {
            form->KeyPress(ch);
            if (ch == 0) return;
        }
        KeyPress(ch);
        // The handler may change the character; it goes back in WParam for whoever sent the
        // message.
        message.WParam = ch;
        return;
    }
    case WM_SYSCHAR: {
        // Alt+character: offered to every control of the form as an accelerator.
        TCustomForm* form = GetParentForm(this);
        // Depth first in list order; the first control to accept stops the search, and hidden or
        // disabled branches are skipped whole.
        std::function<bool(TWinControl*)> offer = [&](TWinControl* parent) {
            for (TControl* child : parent->controls_) {
                if (!child->Visible() || !child->Enabled()) continue;
                if (child->Perform(CM_DIALOGCHAR, message.WParam, ssAlt)) return true;
                if (auto* win = dynamic_cast<TWinControl*>(child); win && offer(win)) return true;
            }
            return false;
        };
        message.Result = (form && offer(form)) ? 1 : 0;
        return;
    }
    case CM_COLORCHANGED:
        TControl::WndProc(message);
        // Children that follow the parent's color take it up.
        for (TControl* child : controls_) child->Perform(CM_PARENTCOLORCHANGED);
        return;
    case CM_ENABLEDCHANGED:
    case CM_PARENTENABLEDCHANGED:
        // What lies inside a window is disabled with it: every control down the tree hears of it.
        TControl::WndProc(message);
        for (TControl* child : controls_) child->Perform(CM_PARENTENABLEDCHANGED);
        return;
    case CM_CURSORCHANGED:
        shownCursor_ = Cursor();
        // An explicit cursor change always reaches the window, even if shownCursor_ already
        // matched.
        if (handle_) handle_->SetCursor(shownCursor_);
        return;
    case CM_FONTCHANGED:
        TControl::WndProc(message);
        // The window learns of the change before children that follow the font take it up.
        if (handle_) handle_->StateChanged();
        for (TControl* child : controls_) child->Perform(CM_PARENTFONTCHANGED);
        return;
    case CM_SHOWHINTCHANGED:
        for (TControl* child : controls_)
            if (child->ParentShowHint()) { child->showHint_ = ShowHint(); child->Perform(CM_SHOWHINTCHANGED); }
        return;
    case CM_SHOWINGCHANGED:
        TControl::WndProc(message);
        // Hidden children do not change showing when their parent does, so they are skipped.
        for (TControl* child : controls_)
            if (child->Visible()) child->Perform(CM_SHOWINGCHANGED);
        return;
    case WM_SIZE:
        // The window system resized the window (the user dragged its frame).
        if (LoWordSigned(message.LParam) != Width() || HiWordSigned(message.LParam) != Height()) {
            int oldWidth = Width();
            int oldHeight = Height();
            // Sizes are read back as unsigned 16-bit values, so a width above 32767 is not taken
            // as negative.
            UpdateBoundsFromHandle(Left(), Top(), uint16_t(LoWordSigned(message.LParam)), uint16_t(HiWordSigned(message.LParam)));
            AnchorChildren(oldWidth, oldHeight);
            Realign();
        }
        return;
    case WM_MOVE:
        // Positions stay signed: a window may lie left of or above its parent's origin.
        UpdateBoundsFromHandle(LoWordSigned(message.LParam), HiWordSigned(message.LParam), Width(), Height());
        return;
    default: break;
    }
    TControl::WndProc(message);
}

bool TWinControl::EraseBackground(TCanvas& canvas) {
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
    return true;
}

void TWinControl::PaintWindowTo(TBitmap& buffer) {
    TRect client = ClientRect();
    MakeBuffer(buffer, client.Width(), client.Height());
    if (buffer.Empty()) return;
    TCanvas& canvas = buffer.Canvas();
    // csCustomPaint is set only while the window and its windowless children paint into the
    // buffer.
    controlState_ |= csCustomPaint;
    PrepareCanvas(canvas);
    EraseBackground(canvas);
    PaintWindow(canvas);
    // Windowless children paint last, over their parent; windowed ones have their own windows.
    PaintControls(canvas);
    controlState_ &= ~csCustomPaint;
}

std::unique_ptr<TControlActionLink> TWinControl::CreateActionLink() {
    return std::make_unique<TWinControlActionLink>(this);
}

TBitmap& TWinControl::PaintBackBuffer() {
    // Made once and kept, so later paints reuse the bitmap.
    if (!backBuffer_) backBuffer_ = std::make_unique<TBitmap>();
    PaintWindowTo(*backBuffer_);
    return *backBuffer_;
}

TBitmap& TWinControl::PaintBackBuffer(const TRect& area) {
    const TRect client = ClientRect();
    // The area is cut to the client. Example: client 100 x 50 with area (90, 40, 200, 200) gives
    // (90, 40, 100, 50).
    const TRect part = Rect(std::max(area.Left, client.Left), std::max(area.Top, client.Top),
                            std::min(area.Right, client.Right), std::min(area.Bottom, client.Bottom));
    // A buffer not yet of the client's size, or an area that covers it, is painted whole.
    if (!backBuffer_ || backBuffer_->Width() != client.Width() || backBuffer_->Height() != client.Height() ||
        backBuffer_->PixelFormat() != TPixelFormat::pf32bit || (part.Left <= client.Left && part.Top <= client.Top &&
                                                                 part.Right >= client.Right && part.Bottom >= client.Bottom))
        return PaintBackBuffer();
    // An area wholly outside the client leaves the buffer as last painted.
    if (part.Left >= part.Right || part.Top >= part.Bottom) return *backBuffer_;
    HDC dc = backBuffer_->Canvas().Handle();
    // The clip limits painting to the part; it is removed also when painting throws, so the kept
    // buffer is never left clipped.
    IntersectClipRect(dc, part.Left, part.Top, part.Right, part.Bottom);
    try {
        PaintWindowTo(*backBuffer_);
    } catch (...) {
        SelectClipRgn(dc, nullptr);
        throw;
    }
    SelectClipRgn(dc, nullptr);
    return *backBuffer_;
}

void TWinControl::PaintControls(TCanvas& canvas) {
    // A copy, so a child's Paint that changes the list does not disturb the loop.
    std::vector<TControl*> children = controls_;
    // Children outside the area being painted (the canvas's clip) are left as they are.
    TRect area;
    HDC dc = canvas.Handle();
    const bool clipped = dc && GetClipBox(dc, &area) != RGN_ERROR;
    for (TControl* child : children) {
        auto* graphic = dynamic_cast<TGraphicControl*>(child);
        if (!graphic || !graphic->Visible()) continue;
        const TRect bounds = graphic->BoundsRect();
        if (clipped && (bounds.Right <= area.Left || bounds.Left >= area.Right || bounds.Bottom <= area.Top ||
                        bounds.Top >= area.Bottom))
            continue;
        graphic->PaintOn(canvas);
    }
}

void TWinControl::PaintTo(TCanvas& canvas, int x, int y) {
    int width = ClientWidth();
    int height = ClientHeight();
    if (width <= 0 || height <= 0) return;
    // A window that does not paint itself is copied from its handle, if it has one.
    if (!PaintsItself()) {
        if (handle_) handle_->PaintTo(canvas, x, y);
        return;
    }
    TBitmap image;
    PaintWindowTo(image);
    // Windowed children paint into the image at their own positions, recursively, over their
    // parent.
    for (TControl* child : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(child); win && win->Visible())
            win->PaintTo(image.Canvas(), win->Left(), win->Top());
    Blit(canvas, Bounds(x, y, width, height), image.Canvas(), Rect(0, 0, width, height));
}

// ---------------------------------------------------------------------------------------------
// TCustomControl and TGraphicControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {}

TCanvas& TCustomControl::Canvas() {
    // Outside painting, the canvas is an off-screen bitmap of the control's size and font: text
    // can be measured there, but nothing drawn on it shows.
    if (paintCanvas_) return *paintCanvas_;
    MakeBuffer(idleCanvasBitmap_, Width(), Height());
    idleCanvasBitmap_.Canvas().Font().Assign(Font());
    return idleCanvasBitmap_.Canvas();
}

void TCustomControl::PaintWindow(TCanvas& canvas) {
    TCanvas* previous = paintCanvas_;
    // The previous canvas is restored even when Paint throws, so nested painting unwinds
    // correctly.
    paintCanvas_ = &canvas;
    PrepareCanvas(canvas);
    try {
        Paint();
    } catch (...) {
        paintCanvas_ = previous;
        throw;
    }
    paintCanvas_ = previous;
}

TCanvas& TGraphicControl::Canvas() {
    if (paintCanvas_) return *paintCanvas_;
    MakeBuffer(idleCanvasBitmap_, Width(), Height());
    idleCanvasBitmap_.Canvas().Font().Assign(Font());
    return idleCanvasBitmap_.Canvas();
}

void TGraphicControl::PaintOn(TCanvas& canvas) {
    // A control of zero width or height paints nothing.
    if (Width() <= 0 || Height() <= 0) return;
    // Painting in place needs a canvas with a device context; otherwise a copy of the area is
    // painted on a bitmap.
    if (PaintsInPlace() && canvas.Handle()) {
        PaintInPlace(canvas);
        return;
    }
    // The control paints on a bitmap of its own size that starts as what lies beneath it, so a
    // control that leaves pixels alone shows its parent through.
    TBitmap image;
    MakeBuffer(image, Width(), Height());
    TRect bounds = BoundsRect();
    Blit(image.Canvas(), Rect(0, 0, Width(), Height()), canvas, bounds);
    TCanvas* previous = paintCanvas_;
    paintCanvas_ = &image.Canvas();
    PrepareCanvas(image.Canvas());
    try {
        Paint();
    } catch (...) {
        paintCanvas_ = previous;
        throw;
    }
    paintCanvas_ = previous;
    Blit(canvas, bounds, image.Canvas(), Rect(0, 0, Width(), Height()));
}

void TGraphicControl::PaintInPlace(TCanvas& canvas) {
    HDC dc = canvas.Handle();
    const TRect bounds = BoundsRect();
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means the device context had a clip region of its own, which is put back
    // afterwards; otherwise the clip is removed.
    const bool clipped = GetClipRgn(dc, clip) == 1;
    TPoint origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    // The clip narrows to the bounds in the parent's coordinates, then the origin moves to them.
    IntersectClipRect(dc, bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
    // Paint draws in its own coordinates: with bounds at (10, 20) and origin (0, 0) the viewport
    // moves to (10, 20), so Paint's (0, 0) lands at the parent's (10, 20).
    SetViewportOrgEx(dc, origin.X + bounds.Left, origin.Y + bounds.Top, nullptr);
    TCanvas* previous = paintCanvas_;
    // Restores the canvas, origin and clip, and frees the saved region, on both the normal and the
    // exception path.
    const auto restore = [&] {
        paintCanvas_ = previous;
        SetViewportOrgEx(dc, origin.X, origin.Y, nullptr);
        SelectClipRgn(dc, clipped ? clip : nullptr);
        DeleteObject(clip);
    };
    paintCanvas_ = &canvas;
    PrepareCanvas(canvas);
    try {
        Paint();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TGraphicControl::PaintTo(TCanvas& canvas, int x, int y) {
    if (Width() <= 0 || Height() <= 0) return;
    TBitmap image;
    MakeBuffer(image, Width(), Height());
    // Beneath a windowless control lies its parent's background.
    image.Canvas().Brush().SetColor(Parent() ? Parent()->Color() : Color());
    image.Canvas().FillRect(Rect(0, 0, Width(), Height()));
    TCanvas* previous = paintCanvas_;
    paintCanvas_ = &image.Canvas();
    PrepareCanvas(image.Canvas());
    Paint();
    paintCanvas_ = previous;
    Blit(canvas, Bounds(x, y, Width(), Height()), image.Canvas(), Rect(0, 0, Width(), Height()));
}
