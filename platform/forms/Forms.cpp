/*
 * Implements the form, hint window, application loop, screen and timer of a widget framework. Each
 * form adds itself to the screen's form list when constructed and removes itself when destroyed;
 * activation, visibility and destruction keep the screen's active form current. Each turn of the
 * application loop (HandleMessage, driven by Run or by ShowModal's nested loop) processes
 * window-system events, queued steps, Synchronize calls, posted messages for live controls, due
 * timers and the hint timer, then idles and sleeps until the next deadline. Hints pass from
 * SetMouseControl through UpdateHintTimer and GetHintInfo to a window of the chosen hint class,
 * while timers register with the application and fire from their due_ times.
 */
#include "forms/Forms.h"

#include <algorithm>

#include "forms/Dialogs.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "forms/WidgetSet.h"
#include "rtl/Threads.h"

// ---------------------------------------------------------------------------------------------
// TCustomForm

namespace {

// Tells every control on the form that the focus moved, so that the buttons move the default
// frame along.
void NotifyFocusChanged(TWinControl& parent) {
    // Walks the tree depth first. Only windowed children are notified and searched further; plain
    // controls are skipped together with their position in the tree.
    for (int i = 0; i < parent.ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(parent.Controls(i));
        if (!child) continue;
        child->Perform(CM_FOCUSCHANGED);
        NotifyFocusChanged(*child);
    }
}

}  // namespace

// When set, ShowModal hands the form to this hook and returns its result instead of running its
// own nested message loop.
std::function<TModalResult(TCustomForm& form)> TCustomForm::ModalHook;

// Calls TControl's setter directly, so the form's own SetVisible (centring and handle creation)
// does not run during construction. The form starts as 320x240 at the origin and joins Screen's
// form list, which WM_ACTIVATE walks.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    TControl::SetVisible(false);
    SetBounds(0, 0, 320, 240);
    SetColor(clBtnFace);
    Screen().forms_.push_back(this);
}

// destroying_ is set before OnDestroy runs. The destructor then clears every pointer that the
// screen, the application and the menu hold to this form.
TCustomForm::~TCustomForm() {
    destroying_ = true;
    if (OnDestroy) OnDestroy(this);
    auto& forms = Screen().forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen().activeForm_ == this) Screen().SetActiveForm(nullptr);
    if (Application().mainForm_ == this) Application().mainForm_ = nullptr;
    if (menu_) menu_->form_ = nullptr;
    activeControl_ = nullptr;
}

// Always a parentless WS_POPUP; the border style adds caption and frame bits. For example,
// bsDialog gives WS_POPUP|WS_CAPTION|WS_DLGFRAME with WS_EX_DLGMODALFRAME. Border icons apply only
// to bordered forms, and the minimize and maximize boxes only to styles that are not dialog or
// tool windows: bsSizeable with biMinimize|biMaximize gets both boxes, while bsDialog gets
// neither.
void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "TForm";
    params.WndParent = nullptr;
    params.Style = WS_POPUP;
    params.ExStyle = 0;
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone: break;
    case TFormBorderStyle::bsSingle: params.Style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsSizeable: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case TFormBorderStyle::bsDialog:
        params.Style |= WS_CAPTION | WS_DLGFRAME;
        params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    case TFormBorderStyle::bsToolWindow:
        params.Style |= WS_CAPTION | WS_BORDER;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case TFormBorderStyle::bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    if (borderStyle_ != TFormBorderStyle::bsNone) {
        if (borderIcons_ & biSystemMenu) params.Style |= WS_SYSMENU;
        bool dialog = borderStyle_ == TFormBorderStyle::bsDialog || borderStyle_ == TFormBorderStyle::bsToolWindow ||
                      borderStyle_ == TFormBorderStyle::bsSizeToolWin;
        if (!dialog && (borderIcons_ & biMinimize)) params.Style |= WS_MINIMIZEBOX;
        if (!dialog && (borderIcons_ & biMaximize)) params.Style |= WS_MAXIMIZEBOX;
    }
    if (formStyle_ == TFormStyle::fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
}

// Style changes reach an existing window only by recreating it. Without a handle, CreateParams
// picks them up when the window is first made.
void TCustomForm::WindowSettingChanged() {
    if (HandleAllocated()) RecreateWnd();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    WindowSettingChanged();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
    if (value == borderIcons_) return;
    borderIcons_ = value;
    WindowSettingChanged();
}

// MDI styles throw and leave formStyle_ unchanged.
void TCustomForm::SetFormStyle(TFormStyle value) {
    if (value == formStyle_) return;
    if (value == TFormStyle::fsMDIChild || value == TFormStyle::fsMDIForm)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    formStyle_ = value;
    WindowSettingChanged();
}

void TCustomForm::SetWindowState(TWindowState value) {
    if (value == windowState_) return;
    windowState_ = value;
    // The window takes the state when it is shown; the size it gets comes back as WM_SIZE.
    if (HandleAllocated() && Visible()) handle()->SetWindowState(int(value));
}

// A menu belongs to at most one form, so another form that holds it is detached first through its
// own SetMenu(nullptr). FreeNotification makes Notification clear menu_ if the menu is freed.
// Realign runs because the menu bar changes ClientRect.
void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_) return;
    if (menu_) {
        menu_->form_ = nullptr;
        menu_->RemoveFreeNotification(this);
    }
    if (menu && menu->form_ && menu->form_ != this) menu->form_->SetMenu(nullptr);
    menu_ = menu;
    if (menu_) {
        menu_->form_ = this;
        menu_->FreeNotification(this);
    }
    if (HandleAllocated()) {
        Handle()->SetMenu(menu_);
        Realign();
    }
}

// Zero until a window exists, so ClientRect covers the whole control before then.
int TCustomForm::MenuHeight() const { return HandleAllocated() ? handle()->MenuHeight() : 0; }

// Takes the menu bar out of the bottom of the client area, clamped so Bottom never goes above Top.
// With Top 0, Bottom 15 and a 20-pixel menu, Bottom becomes 0, not -5.
TRect TCustomForm::ClientRect() const {
    TRect client = TWinControl::ClientRect();
    client.Bottom = std::max(client.Top, client.Bottom - MenuHeight());
    return client;
}

// MenuHeight was 0 before the handle existed, so the children are laid out again now that the bar
// has a height.
void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    if (menu_) Realign();
}

// Only removals matter here: a freed menu is detached from the window, and a freed active control
// is forgotten.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == menu_) {
        menu_ = nullptr;
        if (HandleAllocated()) handle()->SetMenu(nullptr);
    }
    if (component == activeControl_) activeControl_ = nullptr;
}

// Rejects the form itself and any control outside it. activeControl_ is set before any message
// goes out, so handlers see the new value. After each step the method checks whether a handler has
// called SetActiveControl again; if so, that nested call has finished the job and this one stops.
// CM_EXIT is also skipped when WM_KILLFOCUS moved the focus.
void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_) return;
    if (control && (!ContainsControl(control) || control == this))
        throw EInvalidOperation("Invalid activation: the control is not on this form");
    TWinControl* old = activeControl_;
    activeControl_ = control;
    if (old) {
        old->Perform(WM_KILLFOCUS);
        if (activeControl_ == control) old->Perform(CM_EXIT);
    }
    // An exit handler may move the focus on; then that move has done the rest.
    if (activeControl_ != control) return;
    if (control) {
        control->Perform(CM_ENTER);
        // The window system's focus moves only when the control has a handle and the form is
        // visible; otherwise only the field changes.
        if (control->HandleAllocated() && Visible()) control->Handle()->SetFocus();
    }
    // An enter handler that moved the focus on has told the controls already.
    if (activeControl_ == control) NotifyFocusChanged(*this);
}

// Centres the form without resizing it. On a 0,0,1920,1080 desktop, a 320x240 form goes to left
// 800, top 420. poOwnerFormCenter falls back to the main form, then to the desktop.
// poMainFormCenter falls back to the desktop when there is no main form or this form is the main
// form. Any other position leaves the bounds alone.
void TCustomForm::CenterOnScreenIfNeeded() {
    auto centreIn = [this](const TRect& area) {
        SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
    };
    TCustomForm* mainForm = Application().MainForm();
    switch (position_) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter: centreIn(Screen().DesktopRect()); break;
    case TPosition::poMainFormCenter:
        if (mainForm && mainForm != this) centreIn(mainForm->BoundsRect());
        else centreIn(Screen().DesktopRect());
        break;
    case TPosition::poOwnerFormCenter:
        if (auto* ownerForm = dynamic_cast<TCustomForm*>(Owner()); ownerForm && ownerForm != this)
            centreIn(ownerForm->BoundsRect());
        else if (mainForm && mainForm != this) centreIn(mainForm->BoundsRect());
        else centreIn(Screen().DesktopRect());
        break;
    default: break;
    }
}

// A form is top-level, so it counts as showing whenever it is visible, whatever its owner does.
bool TCustomForm::Showing() const { return Visible(); }

// Centring runs on every show, before the handle is made, so the window is created at its final
// place.
void TCustomForm::SetVisible(bool value) {
    if (value == Visible()) return;
    if (value) {
        CenterOnScreenIfNeeded();
        HandleNeeded();
    }
    TWinControl::SetVisible(value);
}

// A stored minimized or maximized state is applied when the form is shown, because SetWindowState
// only reaches visible windows. When the form is hidden, it gives up the active-form slot only if
// it holds it.
void TCustomForm::VisibleChanged() {
    TWinControl::VisibleChanged();
    if (Visible()) {
        if (windowState_ != TWindowState::wsNormal && HandleAllocated()) handle()->SetWindowState(int(windowState_));
        DoShow();
        Screen().SetActiveForm(this);
    } else {
        DoHide();
        if (Screen().activeForm_ == this) Screen().SetActiveForm(nullptr);
    }
}

// Activation needs a window, so without a handle the form is only made visible.
void TCustomForm::Show() {
    SetVisible(true);
    if (HandleAllocated()) handle()->Activate();
}

void TCustomForm::SetFocus() {
    if (!Visible() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (HandleAllocated()) handle()->Activate();
    Screen().SetActiveForm(this);
}

// Closing is allowed unless OnCloseQuery sets canClose to false.
bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

// For a modal form, Close only sets mrCancel, and ShowModal's loop runs the query and OnClose.
// Otherwise OnClose may change the default caHide, and caNone stops the close. Closing the main
// form terminates the application for every action except caNone. caFree defers the delete through
// Release.
void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    DoClose(action);
    if (action == TCloseAction::caNone) return;
    if (Application().MainForm() == this) Application().Terminate();
    switch (action) {
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caFree: Release(); break;
    default: break;
    }
}

// Repeated calls post only one CM_RELEASE. The delete happens when that message is processed, so a
// form is not freed inside its own handler.
void TCustomForm::Release() {
    if (released_) return;
    released_ = true;
    Application().PostMessage(this, CM_RELEASE);
}

// The form must be hidden and not already modal. modalLevel_ counts nested modal loops. On an
// exception the modal state is unwound and the form hidden before the rethrow. If Terminate ends
// the loop first, the current modalResult_ is returned.
TModalResult TCustomForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    modalResult_ = mrNone;
    if (ModalHook) {
        TModalResult result = ModalHook(*this);
        modalResult_ = mrNone;
        return result;
    }
    modal_ = true;
    ++Application().modalLevel_;
    TModalResult result = mrNone;
    try {
        Show();
        while (!Application().Terminated()) {
            Application().HandleMessage();
            // Messages keep being pumped until something, such as Close or a button, sets
            // modalResult_. A veto from OnCloseQuery or a caNone from OnClose resets it and the
            // loop goes on.
            if (modalResult_ == mrNone) continue;
            // The result closes the form unless OnCloseQuery or OnClose says no.
            TCloseAction action = TCloseAction::caHide;
            if (CloseQuery()) DoClose(action);
            else action = TCloseAction::caNone;
            if (action != TCloseAction::caNone) break;
            modalResult_ = mrNone;
        }
        result = modalResult_;
    } catch (...) {
        modal_ = false;
        --Application().modalLevel_;
        Hide();
        throw;
    }
    modal_ = false;
    --Application().modalLevel_;
    Hide();
    modalResult_ = mrNone;
    return result;
}

// Unfocusable controls are dropped, and so are radio buttons that are not their group's tab stop,
// except the current one, which must stay findable. The index wraps: with 4 stops and current at
// 3, forward gives 0; backward from 0 gives 3. A current control not in the list starts at the
// first stop going forward or the last going back.
void TCustomForm::SelectNext(TWinControl* current, bool forward) {
    std::vector<TWinControl*> order;
    GetTabOrderList(order);
    // A group of radio buttons is one stop (the focus stays findable where it is).
    order.erase(std::remove_if(order.begin(), order.end(),
                               [current](TWinControl* c) {
                                   auto* radio = dynamic_cast<TRadioButton*>(c);
                                   return !c->CanFocus() || (radio && c != current && !radio->IsGroupTabStop());
                               }),
                order.end());
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), current);
    size_t index;
    if (it == order.end()) index = forward ? 0 : order.size() - 1;
    else {
        size_t at = size_t(it - order.begin());
        index = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    }
    SetActiveControl(order[index]);
}

// Only Shift, Ctrl and Alt take part in the shortcut, and a zero shortcut matches nothing. The
// main menu is checked first, then each action list that the form owns.
bool TCustomForm::IsShortCut(uint16_t key, TShiftState shift) {
    TShortCut shortCut = ::ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
    if (shortCut == 0) return false;
    if (menu_ && menu_->IsShortCut(shortCut)) return true;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)); list && list->IsShortCut(shortCut)) return true;
    return false;
}

void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    // Routed through Close so that the modal path, the queries and OnClose all apply.
    case WM_CLOSE: Close(); return;
    case CM_DIALOGKEY: {
        // Tab without Ctrl or Alt moves the focus, backwards when Shift is held. A Result of 1
        // tells the sender the key was used.
        if (message.WParam == VK_TAB && !(message.LParam & (ssCtrl | ssAlt))) {
            if (HandleAllocated()) Handle()->ShowFocusCues();
            SelectNext(activeControl_, !(message.LParam & ssShift));
            message.Result = 1;
            return;
        }
        // Offered to every control of the form until one takes it.
        std::function<bool(TWinControl*)> offer = [&](TWinControl* parent) {
            for (int i = 0; i < parent->ControlCount(); ++i) {
                TControl* child = parent->Controls(i);
                if (!child->Visible() || !child->Enabled()) continue;
                if (child->Perform(CM_DIALOGKEY, message.WParam, message.LParam)) return true;
                if (auto* win = dynamic_cast<TWinControl*>(child); win && offer(win)) return true;
            }
            return false;
        };
        message.Result = offer(this) ? 1 : 0;
        return;
    }
    // Sent by Release through the posted queue. Nothing after the delete touches the form.
    case CM_RELEASE: delete this; return;
    case WM_ACTIVATE:
        // The form that loses the activation hears of it before the one that gains it, whatever
        // order the window system reports them in.
        if (message.WParam != 0) {
            // Activation is ignored if the form is already active. Other active forms are
            // deactivated first, over a copy of the list, because their handlers may create or
            // free forms.
            if (active_) return;
            for (TCustomForm* other : std::vector<TCustomForm*>(Screen().forms_))
                if (other != this && other->active_) other->Perform(WM_ACTIVATE, 0);
            active_ = true;
            Screen().SetActiveForm(this);
            Activate();
        } else {
            // A second deactivation does nothing.
            if (!active_) return;
            active_ = false;
            Deactivate();
            // A form without a focused control held the focus itself, and loses it now.
            if (!activeControl_) Perform(WM_KILLFOCUS);
        }
        return;
    case WM_MENUSELECT: {
        // WParam: the item's command (or, with MF_POPUP, the item's handle in LParam) in the low
        // word, flags in the high word; flags 0xFFFF with item 0 means the menu closed.
        uint16_t item = uint16_t(message.WParam & 0xFFFF);
        uint16_t flags = uint16_t(message.WParam >> 16);
        if (flags == 0xFFFF && item == 0) {
            Application().SetHint(u"");
            return;
        }
        TMenuItem* found = nullptr;
        if (menu_) {
            if (flags & 0x10) found = menu_->FindItem(uintptr_t(message.LParam), TFindItemKind::fkHandle);
            else found = menu_->FindItem(item, TFindItemKind::fkCommand);
        }
        // An unknown item clears the application hint; a known one shows the long part of its
        // hint.
        Application().SetHint(found ? GetLongHint(found->Hint()) : WideString());
        return;
    }
    default: break;
    }
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    // The window stays hidden until ActivateHint and takes the screen's hint font.
    TControl::SetVisible(false);
    SetColor(clInfoBk);
    Font().Assign(Screen().HintFont());
}

namespace {
std::unique_ptr<THintWindow> MakeHintWindow() { return std::make_unique<THintWindow>(); }
}  // namespace

// The record is built once, on the first call, and points at MakeHintWindow, which makes a new
// THintWindow on each call.
const THintWindowClass* THintWindow::StaticClass() {
    static const THintWindowClass windowClass{"THintWindow", nullptr, &MakeHintWindow};
    return &windowClass;
}

// A bordered top-level popup with no parent window.
void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.WinClassName = "THintWindow";
    params.Style = WS_POPUP | WS_BORDER;
    params.WndParent = nullptr;
}

// Measures on a 1x1 bitmap using the window's font. DT_CALCRECT wraps at maxWidth and grows rect
// to the space the text needs. 6 pixels are added across and 2 down, so text measuring 100x14
// gives 106x16.
TRect THintWindow::CalcHintRect(int maxWidth, const WideString& hint, void* data) {
    (void)data;
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    TRect rect = Rect(0, 0, maxWidth, 0);
    DrawControlText(probe.Canvas(), hint, rect, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX |
                    (UseRightToLeftReading() ? DT_RTLREADING : 0));
    return Rect(0, 0, rect.Right + 6, rect.Bottom + 2);
}

// activating_ makes the TextChanged that SetCaption triggers skip its own resize, because the
// bounds come from rect. The earlier value is restored on both paths, so nested calls work. The
// height gains 4 pixels: a 106x16 rect is shown at 106x20.
void THintWindow::ActivateHint(const TRect& rect, const WideString& hint) {
    bool wasActivating = activating_;
    activating_ = true;
    try {
        SetCaption(hint);
        SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height() + 4);
        HandleNeeded();
        SetVisible(true);
        Invalidate();
    } catch (...) {
        activating_ = wasActivating;
        throw;
    }
    activating_ = wasActivating;
}

void THintWindow::ActivateHintData(const TRect& rect, const WideString& hint, void* data) {
    (void)data;
    ActivateHint(rect, hint);
}

// Hides the window; the application keeps the object and reuses it for the next hint.
void THintWindow::ReleaseHandle() { SetVisible(false); }

// Outside ActivateHint, a caption change resizes the window to fit the text on one line plus 6
// pixels each way, at the same position.
void THintWindow::TextChanged() {
    if (activating_) return;
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    TSize size = probe.Canvas().TextExtent(Caption());
    SetBounds(Left(), Top(), size.cx + 6, size.cy + 6);
}

// The text is inset 3 pixels at the top and left and 1 pixel at the right and bottom. A clear
// brush lets the window colour set by the application show through.
void THintWindow::Paint() {
    TCanvas& canvas = Canvas();
    // The frame stands for the window's border; the client area lies inside it.
    canvas.Brush().SetColor(clWindowFrame);
    canvas.FrameRect(Rect(0, 0, Width(), Height()));
    TRect text = Rect(1 + 2, 1 + 2, Width() - 1, Height() - 1);
    canvas.Font().SetColor(Screen().HintFont().Color());
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    DrawControlText(canvas, Caption(), text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | (UseRightToLeftReading() ? DT_RTLREADING : 0));
}

// ---------------------------------------------------------------------------------------------
// TApplication

TApplication& Application() {
    // Lives for the whole run: forms and controls talk to it until the very end.
    static TApplication* application = new TApplication();
    return *application;
}

// Created on first use and reached only through this function, like Application().
TScreen& Screen() {
    static TScreen* screen = new TScreen();
    return *screen;
}

// Actions are routed to ExecuteAction and UpdateAction. AppMessage sends CM_ACTIONEXECUTE through
// the main-window hooks and reports true when a hook leaves a nonzero Result.
TApplication::TApplication() {
    TActionDispatch dispatch;
    dispatch.Execute = [this](TBasicAction* action) { return ExecuteAction(action); };
    dispatch.Update = [this](TBasicAction* action) { return UpdateAction(action); };
    dispatch.AppMessage = [this](TBasicAction* action) {
        return SendAppMessage(CM_ACTIONEXECUTE, 0, reinterpret_cast<intptr_t>(action)) != 0;
    };
    SetActionDispatch(dispatch);
    // A worker's Synchronize ends the loop's wait, as posted messages and queued steps do.
    SetSynchronizeWakeUp([] { WidgetSet().Wake(); });
}

// The last component is deleted each time, so a deletion that frees other components cannot skip
// or repeat one. The dispatch is cleared afterwards, so no action callback reaches a dead
// application.
TApplication::~TApplication() {
    // Free the forms while the queue and the timers they deregister from still exist.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    SetActionDispatch({});
}

// Milliseconds from the monotonic steady clock, so wall-clock adjustments do not move it.
uint64_t TApplication::DefaultClock() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TApplication::SetTitle(const WideString& value) {
    title_ = value;
    WidgetSet().SetApplicationTitle(value);
}

// If the widget set refuses the icon, the previous file name is kept and false is returned.
bool TApplication::SetIconFile(const std::string& file) {
    if (!WidgetSet().SetApplicationIcon(file)) return false;
    iconFile_ = file;
    return true;
}

// Acts only on a change. OnHint replaces the default, which runs a THintAction carrying the text.
void TApplication::SetHint(const WideString& value) {
    if (value == hint_) return;
    hint_ = value;
    if (OnHint) {
        OnHint(this);
        return;
    }
    THintAction action;
    action.SetHint(value);
    action.Execute();
}

// The text is the short part of the nearest hint found up the parent chain, but HintControl stays
// the control under the mouse. The hint sits 20 pixels below the cursor. With HintShortCuts, an
// action's shortcut is appended in brackets. A nonzero CM_HINTSHOW reply or OnShowHint can veto,
// and an empty text is never shown.
bool TApplication::GetHintInfo(TControl* control, THintInfo& info) {
    if (!control || !showHint_ || !control->ShowHint()) return false;
    // The hint of the nearest control up the parents that has one.
    const TControl* source = control;
    while (source && source->Hint().empty()) source = source->Parent();
    info = THintInfo();
    info.HintControl = control;
    info.HintWindowClass = hintWindowClass_ ? hintWindowClass_ : THintWindow::StaticClass();
    info.HintStr = source ? GetShortHint(source->Hint()) : WideString();
    info.HintColor = hintColor_;
    info.HintMaxWidth = Screen().Width();
    info.HideTimeout = hintHidePause_;
    info.CursorRect = control->ClientRect();
    info.CursorPos = control->ScreenToClient(WidgetSet().CursorPos());
    TPoint at = WidgetSet().CursorPos();
    info.HintPos = Point(at.X, at.Y + 20);
    if (hintShortCuts_) {
        if (auto* action = dynamic_cast<TCustomAction*>(control->Action()); action && action->ShortCut() != 0)
            info.HintStr += u" (" + ShortCutToText(action->ShortCut()) + u")";
    }
    if (control->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)) != 0) return false;
    bool canShow = true;
    if (OnShowHint) OnShowHint(info.HintStr, canShow, info);
    return canShow && !info.HintStr.empty();
}

// Empty whenever GetHintInfo would refuse to show a hint.
WideString TApplication::HintFor(TControl* control) {
    THintInfo info;
    return GetHintInfo(control, info) ? info.HintStr : WideString();
}

// The pause restarts from now, so a new hint needs the mouse to rest for HintPause again. The
// window is hidden but kept.
void TApplication::CancelHint() {
    activeHint_.clear();
    hintShown_ = false;
    mouseSince_ = Now();
    if (hintWindow_) hintWindow_->ReleaseHandle();
}

// The current window is dropped so the next hint creates one of the new class.
void TApplication::SetHintWindowClass(const THintWindowClass* windowClass) {
    hintWindow_.reset();
    hintWindowClass_ = windowClass;
}

// The hint is cancelled, the old control hears CM_MOUSELEAVE, and the new one hears CM_MOUSEENTER
// unless a leave handler has already moved mouseControl_. The application hint then follows
// whatever lies under the mouse.
void TApplication::SetMouseControl(TControl* control) {
    if (control == mouseControl_) return;
    TControl* old = mouseControl_;
    mouseControl_ = control;
    CancelHint();
    if (old) old->Perform(CM_MOUSELEAVE);
    if (mouseControl_ == control && control) control->Perform(CM_MOUSEENTER);
    // The long hint of what lies under the mouse becomes the application's hint.
    const TControl* source = mouseControl_;
    while (source && source->Hint().empty()) source = source->Parent();
    SetHint(source ? GetLongHint(source->Hint()) : WideString());
}

// ProcessPending delivers posted messages only to controls in this set.
void TApplication::ControlCreated(TControl* control) { liveControls_.insert(control); }

// Queued messages for the control are dropped under the lock, since other threads may be posting
// at the same time.
void TApplication::ControlDestroyed(TControl* control) {
    liveControls_.erase(control);
    {
        std::lock_guard guard(queueLock_);
        posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                     [control](const TPosted& p) { return p.control == control; }),
                      posted_.end());
    }
    if (mouseControl_ == control) {
        mouseControl_ = nullptr;
        CancelHint();
    }
}

// Appends under the lock so any thread can post. Wake ends a wait in HandleMessage.
void TApplication::PostMessage(TControl* control, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard guard(queueLock_);
        posted_.push_back(TPosted{control, TMessage{msg, wParam, lParam, 0}});
    }
    Wake();
}

void TApplication::Queue(std::function<void()> step) {
    {
        std::lock_guard guard(queueLock_);
        steps_.push_back(std::move(step));
    }
    Wake();
}

void TApplication::Wake() {
    WidgetSet().Wake();
}

// Each hook in the copy runs only if it is still registered. The first one that returns true ends
// the walk. Otherwise Result is whatever the hooks left, or 0 if there were none.
intptr_t TApplication::SendAppMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // Hooks may unhook themselves while they run: walk a copy.
    auto hooks = hooks_;
    for (auto& [id, hook] : hooks)
        if (hooks_.count(id) && hook(message)) return message.Result;
    return message.Result;
}

// Ids come from a rising counter, so an id that has been unhooked is not handed out again.
int TApplication::HookMainWindow(std::function<bool(TMessage& message)> hook) {
    int id = nextHookId_++;
    hooks_[id] = std::move(hook);
    return id;
}

void TApplication::UnhookMainWindow(int id) { hooks_.erase(id); }

// False unless OnActionExecute marks the action handled; UpdateAction works the same way with
// OnActionUpdate.
bool TApplication::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    if (OnActionExecute) OnActionExecute(action, handled);
    return handled;
}

bool TApplication::UpdateAction(TBasicAction* action) {
    bool handled = false;
    if (OnActionUpdate) OnActionUpdate(action, handled);
    return handled;
}

// EAbort is silent. OnException, when set, replaces the default message box.
void TApplication::HandleException(TObject* sender, const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error)) return;
    if (OnException) OnException(sender, error);
    else ShowException(error);
}

// "File not found" becomes "File not found."; an empty message stays empty.
void TApplication::ShowException(const std::exception& error) {
    WideString text = UTF8Decode(error.what());
    // The message ends with a full stop, as the system's error texts do.
    if (!text.empty() && text.back() != u'.') text += u'.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

// One round. Steps are swapped out under the lock, so steps queued while these run wait for the
// next round. A step that throws is reported and the remaining steps still run. Returns whether
// anything ran.
bool TApplication::ProcessPending() {
    bool handled = false;
    WidgetSet().ProcessEvents(0);

    std::deque<std::function<void()>> steps;
    size_t postedCount;
    {
        std::lock_guard guard(queueLock_);
        steps.swap(steps_);
        postedCount = posted_.size();
    }
    for (auto& step : steps) {
        handled = true;
        try {
            step();
        } catch (const std::exception& error) {
            HandleException(this, error);
        }
    }
    // Synchronize calls are drained until none are waiting. An exception ends the draining for
    // this round.
    try {
        while (CheckSynchronize(0)) handled = true;
    } catch (const std::exception& error) {
        HandleException(this, error);
    }
    // Only the messages that were there when the round began: a handler that posts again
    // gets its turn in the next round.
    for (size_t i = 0; i < postedCount; ++i) {
        TPosted posted;
        {
            std::lock_guard guard(queueLock_);
            if (posted_.empty()) break;
            posted = posted_.front();
            posted_.pop_front();
        }
        handled = true;
        bool done = false;
        // OnMessage sees each posted message first and can mark it done so it is not delivered.
        if (OnMessage) OnMessage(posted.message, done);
        // A message posted (by a worker) after its control was freed goes nowhere.
        if (done || !posted.control || !liveControls_.count(posted.control)) continue;
        try {
            posted.control->Perform(posted.message.Msg, posted.message.WParam, posted.message.LParam);
        } catch (const std::exception& error) {
            HandleException(posted.control, error);
        }
    }
    if (RunTimers()) handled = true;
    UpdateHintTimer();
    return handled;
}

// Stops as soon as a round finds nothing to do, after 64 rounds at most.
void TApplication::ProcessMessages() {
    // Bounded, so that a timer or a message that keeps re-posting itself cannot hold the caller.
    for (int round = 0; round < 64 && ProcessPending(); ++round) {
    }
}

// When work was done, this returns without idling so the caller calls again. Otherwise idle
// handlers run, and the wait is skipped if they posted or queued something or the application was
// terminated.
void TApplication::HandleMessage() {
    if (ProcessPending()) return;
    Idle();
    // On an injected clock time does not pass while the loop sleeps: it sleeps briefly.
    const int wait = clock_ ? std::min(10, IdleWait()) : IdleWait();
    if (wait <= 0) return;
    {
        std::unique_lock lock(queueLock_);
        if (!posted_.empty() || !steps_.empty() || terminated_) return;
    }
    if (SynchronizePending()) return;
    WidgetSet().ProcessEvents(wait);
}

// With a timer due in 300 ms and a hint due in 120 ms, the wait is 120. With neither, it is
// NextTimerDelay's cap of 1000. An overdue deadline gives 0, so the loop does not sleep.
int TApplication::IdleWait() const {
    // Until the next timer or hint is due: window-system events, posted messages, queued steps
    // and workers' Synchronize wake the loop earlier.
    int64_t wait = NextTimerDelay();
    if (const uint64_t hintDue = NextHintDue(); hintDue != 0) {
        const uint64_t now = Now();
        wait = std::min<int64_t>(wait, hintDue > now ? int64_t(hintDue - now) : 0);
    }
    return int(wait);
}

// Zero means there is no hint deadline. Otherwise the deadline is when a shown hint goes, or when
// a pending hint appears: mouseSince_ 5000 with a pause of 500 gives 5500. A negative pause counts
// as 0.
uint64_t TApplication::NextHintDue() const {
    if (hintShown_) return !activeHint_.empty() && hintHidePause_ > 0 ? hintShownAt_ + uint64_t(hintHidePause_) : 0;
    if (!mouseControl_ || !showHint_) return 0;
    return mouseSince_ + uint64_t(std::max(hintPause_, 0));
}

// Walks a copy and updates only lists that are still registered, because UpdateActions may add or
// remove lists.
void TApplication::Idle() {
    for (TCustomActionList* list : std::vector<TCustomActionList*>(ActionLists()))
        if (std::find(ActionLists().begin(), ActionLists().end(), list) != ActionLists().end()) list->UpdateActions();
    bool done = true;
    if (OnIdle) OnIdle(this, done);
}

// The main form is shown if it is hidden. Exceptions from a turn are reported and the loop keeps
// going until Terminate.
void TApplication::Run() {
    if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
    while (!terminated_) {
        try {
            HandleMessage();
        } catch (const std::exception& error) {
            HandleException(this, error);
        }
    }
}

void TApplication::RegisterTimer(TTimer* timer) { timers_.push_back(timer); }

void TApplication::UnregisterTimer(TTimer* timer) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

// Walks a copy and skips timers that earlier callbacks unregistered. With interval 100 and due
// 1000: at now 1030, due becomes 1100; at now 1250, 1100 is not ahead of now, so due becomes 1350
// and the timer fires only once.
bool TApplication::RunTimers() {
    bool handled = false;
    uint64_t now = Now();
    std::vector<TTimer*> timers = timers_;
    for (TTimer* timer : timers) {
        if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) continue;
        if (!timer->enabled_ || timer->interval_ == 0 || !timer->OnTimer || now < timer->due_) continue;
        // A tick that comes a moment late (the loop woke just after it was due) keeps the timer's
        // cadence; one that comes an interval or more late fires once for all it missed and
        // starts a new cadence from now.
        const uint64_t next = timer->due_ + timer->interval_;
        timer->due_ = next > now ? next : now + timer->interval_;
        handled = true;
        try {
            timer->Timer();
        } catch (const std::exception& error) {
            HandleException(timer, error);
        }
    }
    return handled;
}

// At most 1000 ms when no timer is armed, and 0 when one is overdue.
int TApplication::NextTimerDelay() const {
    uint64_t now = Now();
    int64_t best = 1000;
    for (const TTimer* timer : timers_) {
        if (!timer->enabled_ || timer->interval_ == 0 || !timer->OnTimer) continue;
        best = std::min<int64_t>(best, timer->due_ > now ? int64_t(timer->due_ - now) : 0);
    }
    return int(best);
}

// A shown hint is hidden after HintHidePause, but hintShown_ stays true, so the hint is not shown
// again until CancelHint. hintShown_ is also set when GetHintInfo refuses, so the refusal is not
// retried every round.
void TApplication::UpdateHintTimer() {
    if (hintShown_) {
        // A hint goes after HintHidePause.
        if (!activeHint_.empty() && hintHidePause_ > 0 && Now() - hintShownAt_ >= uint64_t(hintHidePause_)) {
            activeHint_.clear();
            if (hintWindow_) hintWindow_->ReleaseHandle();
        }
        return;
    }
    if (!mouseControl_ || !showHint_) return;
    if (Now() - mouseSince_ < uint64_t(std::max(hintPause_, 0))) return;
    hintShown_ = true;
    hintShownAt_ = Now();
    THintInfo info;
    if (!GetHintInfo(mouseControl_, info)) return;
    activeHint_ = info.HintStr;
    // The window of the class the record names (a handler may have named another).
    const THintWindowClass* windowClass = info.HintWindowClass ? info.HintWindowClass : THintWindow::StaticClass();
    // The existing window is reused unless its class differs from the one the record names.
    if (hintWindow_ && hintWindow_->HintClass() != windowClass) hintWindow_.reset();
    if (!hintWindow_) hintWindow_ = windowClass->Create();
    if (!hintWindow_) return;
    hintWindow_->SetColor(info.HintColor);
    TRect rect = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    // At the hint position, kept on the desktop.
    TRect desktop = Screen().DesktopRect();
    // Kept on the desktop horizontally: on a desktop from 0 to 1920, a 200-wide hint at X 1850
    // moves to 1720. If the hint would run past the bottom, it goes above the cursor instead, at
    // the cursor's Y minus its height minus 2.
    int left = std::clamp<int>(info.HintPos.X, desktop.Left, std::max<int>(desktop.Left, desktop.Right - rect.Width()));
    int top = info.HintPos.Y;
    if (top + rect.Height() > desktop.Bottom) top = std::max<int>(desktop.Top, info.HintPos.Y - 20 - rect.Height() - 2);
    hintWindow_->ActivateHintData(Bounds(left, top, rect.Width(), rect.Height()), info.HintStr, info.HintData);
}

// ---------------------------------------------------------------------------------------------
// TScreen

TScreen::~TScreen() {
    // The screen owns the cursor handles it stores and destroys each one.
    for (auto& [index, cursor] : cursors_) DestroyIcon(cursor);
}

TRect TScreen::DesktopRect() const { return WidgetSet().DesktopRect(); }
TRect TScreen::WorkAreaRect() const { return WidgetSet().WorkAreaRect(); }
// The X and Y parts of the widget set's pixels per inch.
int TScreen::PixelsPerInch() const { return WidgetSet().ScreenPixelsPerInch().X; }
int TScreen::PixelsPerInchY() const { return WidgetSet().ScreenPixelsPerInch().Y; }
int TScreen::ColorDepth() const { return WidgetSet().ScreenColorDepth(); }

// Created on first use, with the info-text colour.
TFont& TScreen::HintFont() {
    if (!hintFont_) {
        hintFont_ = std::make_unique<TFont>();
        hintFont_->SetColor(clInfoText);
    }
    return *hintFont_;
}

void TScreen::SetCursor(TCursor value) {
    if (value == cursor_) return;
    cursor_ = value;
    WidgetSet().SetGlobalCursor(value);
}

// Returns nullptr for an index that has no cursor.
HCURSOR TScreen::Cursors(int index) const {
    auto it = cursors_.find(index);
    return it == cursors_.end() ? nullptr : it->second;
}

// Setting the same handle again does nothing. A different handle destroys the old one, and a null
// cursor only removes the entry.
void TScreen::SetCursors(int index, HCURSOR cursor) {
    auto it = cursors_.find(index);
    if (it != cursors_.end()) {
        if (it->second == cursor) return;
        DestroyIcon(it->second);
        cursors_.erase(it);
    }
    if (cursor) cursors_[index] = cursor;
}

// OnActiveFormChange fires only on a real change.
void TScreen::SetActiveForm(TCustomForm* form) {
    if (form == activeForm_) return;
    activeForm_ = form;
    if (OnActiveFormChange) OnActiveFormChange(this);
}

// ---------------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    // Registers with the application and sets the first due time one interval ahead.
    Application().RegisterTimer(this);
    Restart();
}

TTimer::~TTimer() { Application().UnregisterTimer(this); }

// With now 2000 and interval 250, the timer is next due at 2250.
void TTimer::Restart() { due_ = Application().Now() + interval_; }

// Enabling restarts the period from now. A disabled timer keeps due_, and RunTimers skips it.
void TTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (value) Restart();
}

// A new interval restarts the period from now, even while the timer is disabled.
void TTimer::SetInterval(uint32_t value) {
    if (value == interval_) return;
    interval_ = value;
    Restart();
}
