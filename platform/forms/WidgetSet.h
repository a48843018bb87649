// The interface between the controls and the window system. A windowed control asks the widget
// set for a handle when it must be shown; the handle creates the native window and forwards the
// window's events back to the control as messages (mouse, keys, focus, size, close, paint).
// Back ends are registered by window class name; the Qt back end registers its own at start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "forms/Controls.h"

class TMainMenu;

class TWidgetHandle {
public:
    virtual ~TWidgetHandle() = default;
    // Bounds in the parent's client coordinates (screen coordinates for a top-level window).
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetText(const WideString& text) = 0;
    // The text the window holds (native edits change it themselves).
    virtual WideString Text() const = 0;
    // Schedules a repaint of the whole window.
    virtual void Invalidate() = 0;
    // Schedules a repaint of a rectangle of the client area (client coordinates).
    virtual void InvalidateRect(const TRect& rect) { (void)rect; Invalidate(); }
    // Repaints what is scheduled now.
    virtual void Update() = 0;
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;
    // The window this handle belongs to shows, from now on, which control has the focus (the
    // focus frame of buttons and check boxes): the user moves the focus with the keyboard.
    virtual void ShowFocusCues() {}
    virtual void BringToFront() = 0;
    virtual void SendToBack() = 0;
    // Screen position of the client area's top-left corner.
    virtual TPoint ClientOrigin() const = 0;
    virtual void SetCursor(TCursor cursor) = 0;
    // What the window shows, drawn into canvas at (x, y) (native controls draw themselves).
    virtual void PaintTo(TCanvas& canvas, int x, int y) = 0;
    // Top-level windows: bring to the front and activate; show a form's menu bar (rebuilt from
    // the menu's items on every change) and tell its height. Ignored by other windows.
    virtual void Activate() {}
    virtual void SetMenu(TMainMenu* menu) { (void)menu; }
    // 0 normal, 1 minimised, 2 maximised (TWindowState's order).
    virtual void SetWindowState(int state) { (void)state; }
    virtual int MenuHeight() const { return 0; }
    // Native controls whose state the back end keeps (items, selection, position) are told
    // that the control's state changed and must be shown again.
    virtual void StateChanged() {}
    // Shows a scroll bar of the window as described (hidden when not Visible).
    virtual void SetScrollBar(int bar, const TScrollBarInfo& info) { (void)bar; (void)info; }
    // Edits: carries out WM_CUT, WM_COPY, WM_PASTE or WM_CLEAR on the selection.
    virtual void ClipboardCommand(uint32_t msg) { (void)msg; }
};

using TWidgetFactory = std::function<std::unique_ptr<TWidgetHandle>(TWinControl& control, const TCreateParams& params)>;

class TWidgetSet {
public:
    virtual ~TWidgetSet() = default;
    // A handle for the control, by params.WinClassName (the generic window when the class has no
    // back end of its own).
    virtual std::unique_ptr<TWidgetHandle> CreateHandle(TWinControl& control, const TCreateParams& params) = 0;
    // Delivers the window system's pending events; waits up to waitMs for one when none is
    // pending.
    virtual void ProcessEvents(int waitMs) = 0;
    // Wakes a ProcessEvents that waits (from any thread).
    virtual void Wake() = 0;
    virtual TRect DesktopRect() = 0;
    // The part of the desktop windows may take: without the panels and docks of the desktop.
    virtual TRect WorkAreaRect() { return DesktopRect(); }
    // Logical pixels per inch of the screen and its bits per pixel (96 x 96 and 32 when the
    // window system does not tell).
    virtual TPoint ScreenPixelsPerInch() { return Point(96, 96); }
    virtual int ScreenColorDepth() { return 32; }
    virtual TPoint CursorPos() = 0;
    // The mouse buttons held down now, as MK_LBUTTON, MK_RBUTTON and MK_MBUTTON bits (none when
    // the window system does not tell), and whether the left and right buttons are swapped.
    virtual uint32_t MouseButtonsDown() { return 0; }
    virtual bool MouseButtonsSwapped() { return false; }
    virtual void SetGlobalCursor(TCursor cursor) = 0;
    // The name the desktop shows for the program (the application's title).
    virtual void SetApplicationTitle(const WideString& title) { (void)title; }
    // The picture the desktop shows for every window of the program (title bar, task bar), read
    // from an image file; false when the file cannot be read as one, and the windows keep the
    // desktop's own picture.
    virtual bool SetApplicationIcon(const std::string& file) { (void)file; return false; }
};

// The widget set in use (the Qt one unless replaced).
TWidgetSet& WidgetSet();
// Replaces the widget set (tests use this for a set without windows); nullptr restores Qt's.
void SetWidgetSet(std::unique_ptr<TWidgetSet> widgetSet);
