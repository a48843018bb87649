// Forms, the application object, the screen and timers. The application runs the message model:
// posted messages, timers, steps handed over by worker threads and the window system's events
// all reach the main thread through ProcessMessages.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "forms/Controls.h"

class TMainMenu;
class TMenuItem;
class TTimer;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                       poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TCustomForm : public TWinControl {
public:
    // The bare form (the framework's CreateNew): hidden, 320 x 240, at (0, 0).
    explicit TCustomForm(TComponent* owner = nullptr);
    ~TCustomForm() override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons value);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle value);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState value);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    // The menu bar's height above the client area (0 without a menu).
    int MenuHeight() const;
    // The area below the menu bar, where the children are laid out.
    TRect ClientRect() const override;

    // The focused control of the form; moving it sends CM_EXIT and CM_ENTER.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    bool Active() const { return active_; }
    // Applies Position against the desktop, the main form or the owner form.
    void CenterOnScreenIfNeeded();

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    bool Modal() const { return modal_; }
    // Shows the form and runs the message loop until ModalResult is set (or the application
    // ends); returns the result and hides the form.
    virtual TModalResult ShowModal();
    void Show();
    // Asks OnCloseQuery, then OnClose decides: hide, free (later), minimise or nothing. A modal
    // form gets ModalResult mrCancel instead of being hidden.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages in the queue are handled.
    void Release();
    void SetFocus() override;
    void SetVisible(bool value) override;
    bool Showing() const override;
    // Runs OnCreate; forms built in code call it at the end of their constructor.
    void DoCreate() { if (OnCreate) OnCreate(this); }
    // Moves the focus to the next (or previous) control in tab order that can take it.
    void SelectNext(TWinControl* current, bool forward);
    // Runs the shortcuts of the form's menu and of every action list owned by the form.
    virtual bool IsShortCut(uint16_t key, TShiftState shift);

    // Returns at once from every ShowModal with the hook's result (tests, unattended runs).
    static std::function<TModalResult(TCustomForm& form)> ModalHook;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    std::string ClassName() const override { return "TCustomForm"; }

protected:
    void CreateParams(TCreateParams& params) override;
    // The menu bar takes its height when the window is made: the children are laid out again.
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void VisibleChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoShow() { if (OnShow) OnShow(this); }
    virtual void DoHide() { if (OnHide) OnHide(this); }
    virtual void Activate() { if (OnActivate) OnActivate(this); }
    virtual void Deactivate() { if (OnDeactivate) OnDeactivate(this); }
    virtual void DoClose(TCloseAction& action) { if (OnClose) OnClose(this, action); }
    // Recreates the window when a setting that lives in the window's creation changes.
    void WindowSettingChanged();

private:
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    TPosition position_ = TPosition::poDesigned;
    TWindowState windowState_ = TWindowState::wsNormal;
    bool keyPreview_ = false;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    bool active_ = false;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool released_ = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
    std::string ClassName() const override { return "TForm"; }
};

// ---------------------------------------------------------------------------------------------

// The small window a hint shows in: the hint text on the hint colour inside a one-pixel frame.
class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* owner = nullptr);
    static const THintWindowClass* StaticClass();
    // The class this window was made as (derived classes answer their own).
    virtual const THintWindowClass* HintClass() const { return StaticClass(); }
    // The window rectangle (at 0, 0) for hint wrapped at maxWidth: the text's extent plus 6
    // across and 2 down.
    virtual TRect CalcHintRect(int maxWidth, const WideString& hint, void* data);
    // Shows hint in rect (screen coordinates), 4 pixels taller than asked, so that the text
    // clears the frame.
    virtual void ActivateHint(const TRect& rect, const WideString& hint);
    virtual void ActivateHintData(const TRect& rect, const WideString& hint, void* data);
    // Hides the window.
    void ReleaseHandle();
    bool Showing() const override { return Visible(); }
    bool Activating() const { return activating_; }
    std::string ClassName() const override { return "THintWindow"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    // A caption set outside ActivateHint sizes the window to it: the text plus 6 each way.
    void TextChanged() override;

private:
    bool activating_ = false;
};

using TShowHintEvent = std::function<void(WideString& hintStr, bool& canShow, THintInfo& hintInfo)>;

// ---------------------------------------------------------------------------------------------

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;
using TMessageEvent = std::function<void(TMessage& message, bool& handled)>;
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TActionEventHandler = std::function<void(TBasicAction* action, bool& handled)>;
// Milliseconds of a monotonic clock; tests set one they advance themselves.
using TClock = std::function<uint64_t()>;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    const WideString& Title() const { return title_; }
    void SetTitle(const WideString& value);
    // The image file of the program's icon, which its windows show; false (and no icon set) when
    // it cannot be read.
    bool SetIconFile(const std::string& file);
    const std::string& IconFile() const { return iconFile_; }
    // Setting the hint runs OnHint, or else executes a THintAction with it.
    const WideString& Hint() const { return hint_; }
    void SetHint(const WideString& value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    bool HintShortCuts() const { return hintShortCuts_; }
    void SetHintShortCuts(bool value) { hintShortCuts_ = value; }
    int HintPause() const { return hintPause_; }
    void SetHintPause(int value) { hintPause_ = value; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int value) { hintHidePause_ = value; }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor value) { hintColor_ = value; }
    // The hint that would show for a control now (after CM_HINTSHOW); empty when none.
    WideString HintFor(TControl* control);
    // The hint in effect (the last one shown and not yet cancelled) and the window showing it.
    const WideString& ActiveHint() const { return activeHint_; }
    THintWindow* HintWindow() const { return hintWindow_.get(); }
    void CancelHint();
    // The class of hint window the hint record starts with (THintWindow unless set); CM_HINTSHOW
    // handlers may name another for their own hints.
    const THintWindowClass* HintWindowClass() const { return hintWindowClass_; }
    void SetHintWindowClass(const THintWindowClass* windowClass);
    // The full hint record of a control as CM_HINTSHOW and OnShowHint leave it; false when no
    // hint is to be shown.
    bool GetHintInfo(TControl* control, THintInfo& info);

    TCustomForm* MainForm() const { return mainForm_; }
    // Creates a form owned by the application; the first one becomes the main form.
    template <typename T>
    T* CreateForm() {
        auto* form = new T(this);
        if (!mainForm_) mainForm_ = form;
        return form;
    }
    void SetMainForm(TCustomForm* form) { mainForm_ = form; }
    bool Active() const { return active_; }

    // Shows the main form and handles messages until Terminate (or the main form closes).
    void Run();
    void Terminate() { terminated_ = true; Wake(); }
    bool Terminated() const { return terminated_; }
    // Handles every pending message, event, timer and worker step, without waiting.
    void ProcessMessages();
    // Handles what is pending; when nothing was, runs the idle handlers and waits IdleWait ms
    // or until something arrives.
    void HandleMessage();
    // How long an idle HandleMessage waits now: until the next timer or hint is due, at most a
    // second (and at most 10 ms on an injected clock, whose time does not pass while it waits).
    int IdleWait() const;
    // Reports an exception: OnException when set, else ShowException. EAbort is silent.
    void HandleException(TObject* sender, const std::exception& error);
    void ShowException(const std::exception& error);

    // Posts a message to a control; safe from any thread. Messages to a control that is freed
    // before they are handled are dropped.
    void PostMessage(TControl* control, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Runs a step on the main thread at the next ProcessMessages; safe from any thread.
    void Queue(std::function<void()> step);
    // Messages addressed to the application window: hooks first (a hook answering true handles
    // it), then the application's own handling.
    intptr_t SendAppMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    int HookMainWindow(std::function<bool(TMessage& message)> hook);
    void UnhookMainWindow(int id);

    // The action hooks the action lists ask before an action's own handler.
    bool ExecuteAction(TBasicAction* action);
    bool UpdateAction(TBasicAction* action);

    // The clock of timers and hints (steady clock in milliseconds by default).
    uint64_t Now() const { return clock_ ? clock_() : DefaultClock(); }
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    // The control under the mouse; moving it sends CM_MOUSELEAVE and CM_MOUSEENTER.
    TControl* MouseControl() const { return mouseControl_; }
    void SetMouseControl(TControl* control);
    // Called by every control as it comes and goes: a control that is gone drops its messages,
    // its hover and its hint, and messages posted to it later are not delivered.
    void ControlCreated(TControl* control);
    void ControlDestroyed(TControl* control);
    int ModalLevel() const { return modalLevel_; }

    TExceptionEvent OnException;
    TMessageEvent OnMessage;
    TIdleEvent OnIdle;
    TNotifyEvent OnHint;
    // Sees every hint last and may change it or refuse it.
    TShowHintEvent OnShowHint;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TActionEventHandler OnActionExecute;
    TActionEventHandler OnActionUpdate;
    std::string ClassName() const override { return "TApplication"; }

private:
    friend class TTimer;
    friend class TCustomForm;
    struct TPosted {
        TControl* control;
        TMessage message;
    };
    static uint64_t DefaultClock();
    void Wake();
    // One round of everything pending; true when something was handled.
    bool ProcessPending();
    bool RunTimers();
    void UpdateHintTimer();
    void Idle();
    void RegisterTimer(TTimer* timer);
    void UnregisterTimer(TTimer* timer);
    int NextTimerDelay() const;
    // When UpdateHintTimer next shows or hides a hint (clock time), or 0 when it will not.
    uint64_t NextHintDue() const;

    WideString title_;
    std::string iconFile_;
    WideString hint_;
    WideString activeHint_;
    bool showHint_ = true;
    bool hintShortCuts_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    TColor hintColor_ = clInfoBk;
    TCustomForm* mainForm_ = nullptr;
    bool active_ = true;
    bool terminated_ = false;
    int modalLevel_ = 0;
    TControl* mouseControl_ = nullptr;
    uint64_t mouseSince_ = 0;
    bool hintShown_ = false;
    uint64_t hintShownAt_ = 0;
    std::unique_ptr<THintWindow> hintWindow_;
    const THintWindowClass* hintWindowClass_ = nullptr;
    void* hintData_ = nullptr;
    TClock clock_;
    std::mutex queueLock_;
    std::deque<TPosted> posted_;
    std::unordered_set<TControl*> liveControls_;   // touched on the main thread only
    std::deque<std::function<void()>> steps_;
    std::vector<TTimer*> timers_;
    std::map<int, std::function<bool(TMessage&)>> hooks_;
    int nextHookId_ = 1;
    bool inProcess_ = false;
};

// The one application object (made on first use).
TApplication& Application();

// ---------------------------------------------------------------------------------------------

class TScreen : public TComponent {
public:
    TScreen() = default;
    // The desktop as the window system reports it (1024 x 768 when there is none).
    TRect DesktopRect() const;
    TRect WorkAreaRect() const;
    int Width() const { return DesktopRect().Width(); }
    int Height() const { return DesktopRect().Height(); }
    // Logical pixels per inch of the screen, horizontally and vertically, and its bits per pixel,
    // as the window system reports them.
    int PixelsPerInch() const;
    int PixelsPerInchY() const;
    int ColorDepth() const;
    // The cursor shown over every window while not crDefault (crHourGlass while busy).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);
    // The font hints are shown in.
    TFont& HintFont();
    // Cursors registered at positive numbers; nullptr for a standard or unknown number. The
    // screen owns the handles it is given.
    HCURSOR Cursors(int index) const;
    void SetCursors(int index, HCURSOR cursor);
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const { return activeForm_ ? activeForm_->ActiveControl() : nullptr; }
    TNotifyEvent OnActiveFormChange;
    std::string ClassName() const override { return "TScreen"; }
    ~TScreen() override;

private:
    friend class TCustomForm;
    void SetActiveForm(TCustomForm* form);
    TCursor cursor_ = crDefault;
    std::map<int, HCURSOR> cursors_;
    std::unique_ptr<TFont> hintFont_;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
};

TScreen& Screen();

// ---------------------------------------------------------------------------------------------

// Calls OnTimer every Interval milliseconds of the application's clock while enabled, from
// ProcessMessages on the main thread. A tick that is late fires once, not once per missed interval.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t value);
    TNotifyEvent OnTimer;
    std::string ClassName() const override { return "TTimer"; }

protected:
    virtual void Timer() { if (OnTimer) OnTimer(this); }

private:
    friend class TApplication;
    void Restart();
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    uint64_t due_ = 0;
};
