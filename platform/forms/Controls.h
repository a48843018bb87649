// Controls: the windowless TControl and TGraphicControl, the windowed TWinControl and
// TCustomControl. Every control keeps its own state (bounds, texts, colours, flags, events) and
// answers messages through its window procedure, so that its logic works without any window.
// A windowed control gets a handle from the widget set (WidgetSet.h) when it must be shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/ActnList.h"
#include "forms/Messages.h"
#include "graphics/Graphics.h"
#include "rtl/Actions.h"
#include "rtl/Classes.h"

// "Cannot focus a disabled or invisible window", "Cannot make a visible window modal" and the like.
FW_DECLARE_EXCEPTION(EInvalidOperation, Exception)

class TWinControl;
class TControlActionLink;
class TPopupMenu;
class TWidgetHandle;

// Cursor identities: the standard cursors are negative; programs register their own at
// positive numbers in TScreen::Cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
enum class TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Control style and state flags.
enum TControlStyleFlag : uint32_t {
    csAcceptsControls = 1u << 0, csCaptureMouse = 1u << 1, csDesignInteractive = 1u << 2,
    csClickEvents = 1u << 3, csFramed = 1u << 4, csSetCaption = 1u << 5, csOpaque = 1u << 6,
    csDoubleClicks = 1u << 7, csFixedWidth = 1u << 8, csFixedHeight = 1u << 9, csNoDesignVisible = 1u << 10,
    csReplicatable = 1u << 11, csNoStdEvents = 1u << 12, csDisplayDragImage = 1u << 13,
    csReflector = 1u << 14, csActionClient = 1u << 15, csMenuEvents = 1u << 16, csParentBackground = 1u << 17
};
using TControlStyle = uint32_t;
enum TControlStateFlag : uint32_t {
    csLButtonDown = 1u << 0, csClicked = 1u << 1, csPalette = 1u << 2, csReadingState = 1u << 3,
    csAlignmentNeeded = 1u << 4, csFocusing = 1u << 5, csCreating = 1u << 6, csPaintCopy = 1u << 7,
    csCustomPaint = 1u << 8, csDestroyingHandle = 1u << 9, csDocking = 1u << 10
};
using TControlState = uint32_t;

// Window styles that the widget set reads from the creation parameters.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_DISABLED = 0x08000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_DLGFRAME = 0x00400000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020u;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
constexpr uint32_t WS_EX_LAYERED = 0x00080000u;

// A window's own scroll bars: which one, and what it shows. The range runs from Min to Max, the
// thumb covers Page units, and Position goes from Min to Max - Page + 1.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
struct TScrollBarInfo {
    bool Visible = false;
    bool Enabled = true;
    int Min = 0;
    int Max = 0;
    int Page = 0;
    int Position = 0;
    bool operator==(const TScrollBarInfo&) const = default;
};
// Both bars at once, for the calls that take a bar.
constexpr int SB_BOTH = 3;
// A scroll-bar change in the system's form: Mask says which of the other fields count.
constexpr uint32_t SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                   SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct TScrollInfo {
    uint32_t Mask = 0;
    int Min = 0;
    int Max = 0;
    uint32_t Page = 0;
    int Pos = 0;
    int TrackPos = 0;
};
// Which arrows of a scroll bar are enabled.
constexpr uint32_t ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3;
// The requests a scroll bar sends in the low word of WM_HSCROLL / WM_VSCROLL (the thumb position
// in the high word for SB_THUMBTRACK and SB_THUMBPOSITION).
constexpr uint32_t SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                   SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// What a windowed control asks of its window: the widget set picks its back end by WinClassName.
struct TCreateParams {
    WideString Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    TWinControl* WndParent = nullptr;
    std::string WinClassName;
};

// A hint window class: its name, the class it derives from, and how to make one. Classes that
// derive from THintWindow declare one of these (see THintWindow::StaticClass).
class THintWindow;
struct THintWindowClass {
    const char* ClassName;
    const THintWindowClass* Parent;
    std::unique_ptr<THintWindow> (*Create)();
    // True for this class and the classes derived from it.
    bool InheritsFrom(const THintWindowClass* other) const {
        for (const THintWindowClass* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};

// What CM_HINTSHOW hands a control (its LParam points here); a handler may change the text, the
// position, the window class or the data, or answer non-zero to show no hint.
struct THintInfo {
    class TControl* HintControl = nullptr;
    const THintWindowClass* HintWindowClass = nullptr;
    TPoint HintPos;
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect;
    TPoint CursorPos;
    int ReshowTimeout = 0;
    int HideTimeout = 0;
    WideString HintStr;
    void* HintData = nullptr;
};

// Drag and drop between controls.
enum class TDragMode { dmManual, dmAutomatic };
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What is being dragged; the drag cursor comes from here.
class TDragObject : public TObject {
public:
    // crDrag over a control that accepts the drop, crNoDrop elsewhere.
    virtual TCursor GetDragCursor(bool accepted, int x, int y);
    // The control under the mouse (nullptr over nothing of ours) and the mouse in screen
    // coordinates.
    class TControl* DragTarget() const { return dragTarget_; }
    TPoint DragPos() const { return dragPos_; }
    bool Dropped() const { return dropped_; }
    bool Cancelling() const { return cancelling_; }
    std::string ClassName() const override { return "TDragObject"; }

private:
    friend class TDragManager;
    class TControl* dragTarget_ = nullptr;
    TPoint dragPos_;
    bool dropped_ = false;
    bool cancelling_ = false;
};

// A control being dragged: handlers see the control itself as the source.
class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(class TControl* control) : control_(control) {}
    class TControl* Control() const { return control_; }
    TCursor GetDragCursor(bool accepted, int x, int y) override;
    std::string ClassName() const override { return "TDragControlObject"; }

private:
    class TControl* control_;
};

using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta, TPoint mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TWndMethod = std::function<void(TMessage& message)>;

// The first and last part of a hint "short|long".
WideString GetShortHint(const WideString& hint);
WideString GetLongHint(const WideString& hint);

// ---------------------------------------------------------------------------------------------

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    // Bounds in the parent's client coordinates (screen coordinates for a form).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    // Applies the size constraints, moves the window, realigns the parent and calls OnResize.
    virtual void SetBounds(int left, int top, int width, int height);
    virtual TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientSize(int width, int height);
    // Screen position of the client area's top-left corner.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;
    // A point of this control's client area in the coordinates of an ancestor's client area.
    TPoint ClientToParent(const TPoint& p, const TWinControl* ancestor) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors value) { anchors_ = value; }
    // Size limits; 0 means none.
    struct TSizeConstraints { int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0; };
    const TSizeConstraints& Constraints() const { return constraints_; }
    void SetConstraints(const TSizeConstraints& value);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, with every parent visible up to a shown form.
    virtual bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);
    // Enabled, with every parent enabled up to its window: the window system gives a control
    // inside a disabled window neither mouse nor keys, and greys the standard ones.
    bool EnabledWithParents() const;

    // Caption and Text are one UTF-16 string; Perform(CM_TEXTCHANGED) follows each change.
    WideString Caption() const { return GetText(); }
    WideString Text() const { return GetText(); }
    void SetCaption(const WideString& value) { SetText(value); }
    virtual WideString GetText() const { return text_; }
    virtual void SetText(const WideString& value);

    const WideString& Hint() const { return hint_; }
    void SetHint(const WideString& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool value);

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    // The font of the control's text; every change sends CM_FONTCHANGED. Children with
    // ParentFont take their parent's font whenever it changes.
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    void SetFont(const TFont& value) { font_->Assign(value); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    bool UseRightToLeftReading() const { return biDiMode_ != TBiDiMode::bdLeftToRight; }

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle value) { controlStyle_ = value; }
    TControlState ControlState() const { return controlState_; }
    void SetControlState(TControlState value) { controlState_ = value; }

    // The action whose caption, hint, enabled state and execution this control follows.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* action);
    TControlActionLink* ActionLink() const { return actionLink_.get(); }

    // Sends a message through WindowProc and returns its result.
    intptr_t Perform(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    // The window procedure in use: WndProc unless replaced (subclassing).
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& message);
    // Messages nobody handled.
    virtual void DefaultHandler(TMessage& message) { (void)message; }

    // Marks the control for repainting; Repaint paints it now.
    virtual void Invalidate();
    virtual void Repaint();
    virtual void Update();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // Paints the control (and its children) into canvas with its top-left corner at (x, y).
    virtual void PaintTo(TCanvas& canvas, int x, int y);

    // Click as the framework does it: the action runs when linked, else OnClick.
    virtual void Click();
    virtual void DblClick();

    // Drag and drop. An automatic control starts a drag when pressed; BeginDrag starts one now
    // (immediate) or once the mouse has moved threshold pixels (-1: 5) with the button held.
    // While dragging, the control under the mouse hears DragOver and, when it accepted, DragDrop
    // on release; Esc cancels. The source hears DoEndDrag with the target (nullptr when none).
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode value) { dragMode_ = value; }
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TCursor value) { dragCursor_ = value; }
    void BeginDrag(bool immediate, int threshold = -1);
    void EndDrag(bool drop);
    bool Dragging() const;
    // The handlers; DragOver accepts when OnDragOver is assigned (and it says so).
    virtual void DoStartDrag(TDragObject*& dragObject) { if (OnStartDrag) OnStartDrag(this, dragObject); }
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(TObject* source, int x, int y) { if (OnDragDrop) OnDragDrop(this, source, x, y); }
    virtual void DoEndDrag(TObject* target, int x, int y) { if (OnEndDrag) OnEndDrag(this, target, x, y); }
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    std::string ClassName() const override { return "TControl"; }

protected:
    // Notification hooks; each is reached through its message, so a WndProc that intercepts the
    // message sees it first.
    virtual void MouseEnter() { if (OnMouseEnter) OnMouseEnter(this); }
    virtual void MouseLeave() { if (OnMouseLeave) OnMouseLeave(this); }
    // Fills in the hint of CM_HINTSHOW; answers non-zero to show none.
    virtual intptr_t HintShow(THintInfo& info) { (void)info; return 0; }
    virtual void TextChanged() {}
    virtual void EnabledChanged() { Invalidate(); }
    // A parent's enabled state changed (so EnabledWithParents may have): a control that paints
    // itself shows the change.
    virtual void ParentEnabledChanged() { Invalidate(); }
    virtual void VisibleChanged() {}
    virtual void ShowingChanged() {}
    virtual void FontChanged() { Invalidate(); }
    virtual void ColorChanged() { Invalidate(); }
    virtual void SysColorChange() { Invalidate(); }
    virtual void ParentColorChanged();
    virtual void ParentFontChanged();
    // Sets a canvas up for painting this control: its font and a solid brush of its colour.
    void PrepareCanvas(TCanvas& canvas) const;
    virtual void BiDiModeChanged() { Invalidate(); }
    // An accelerator character: true when the control took it.
    virtual bool DialogChar(char16_t key, TShiftState shift) { (void)key; (void)shift; return false; }
    // Where a point of the client area is: HTCLIENT, HTCAPTION, HTTRANSPARENT...
    virtual intptr_t HitTest(int x, int y) { (void)x; (void)y; return HTCLIENT; }
    // WM_SETCURSOR, sent as the mouse moves over the control (LParam: the hit-test answer in
    // the low word, the mouse message in the high word): true when the control set the cursor
    // itself with SetMouseCursor.
    virtual bool SetCursorHook(intptr_t hitTest) { (void)hitTest; return false; }
    virtual void CancelMode() {}
    virtual void SysCommand(TMessage& message) { DefaultHandler(message); }

    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    virtual void Resize() { if (OnResize) OnResize(this); }

    // The action changed: take over its properties (those still at their defaults when
    // checkDefaults is set).
    virtual void ActionChange(TBasicAction* sender, bool checkDefaults);
    // The link class for this kind of control.
    virtual std::unique_ptr<TControlActionLink> CreateActionLink();
    void Notification(TComponent* component, TOperation operation) override;

    // Moves the window of a windowed control (a windowless one just repaints its parent).
    virtual void UpdateBoundsToHandle() {}
    // Sets the bounds without moving the window: the window was moved by the user.
    void UpdateBoundsFromHandle(int left, int top, int width, int height);
    // Applies the constraints to a requested size.
    void ConstrainSize(int& width, int& height) const;
    // Repaints the area of a windowless control (its parent's window).
    void InvalidateControl();
    friend class TWinControl;
    friend class TApplication;
    friend class TControlActionLink;

    bool destroying_ = false;
    TControlStyle controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    TControlState controlState_ = 0;

private:
    void DispatchMouse(TMessage& message);

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_ = akLeft | akTop;
    TSizeConstraints constraints_;
    bool visible_ = true;
    bool enabled_ = true;
    WideString text_;
    WideString hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool fontFromParent_ = false;   // the font is being copied from the parent
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    std::unique_ptr<TControlActionLink> actionLink_;
    TDragMode dragMode_ = TDragMode::dmManual;
    TCursor dragCursor_ = crDrag;
};

// ---------------------------------------------------------------------------------------------

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner = nullptr);
    // Frees the child controls (owned ones leave their owner), so a child must not be freed by
    // anything else after its parent: take it off its parent first.
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // The child (windowed or not) under a client point, topmost first; nullptr when none.
    TControl* ControlAtPos(const TPoint& pos, bool allowDisabled = false, bool allowWinControls = true) const;
    bool ContainsControl(const TControl* control) const;

    // The window, created by the widget set on demand. HandleNeeded creates the parent's first.
    TWidgetHandle* Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded();
    // Destroys and creates the window again; the control keeps all its state.
    void RecreateWnd();

    bool Showing() const override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetText(const WideString& value) override;
    TPoint ClientOrigin() const override;

    // Focus.
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value) { tabStop_ = value; }
    int TabOrder() const;
    void SetTabOrder(int value);
    // The children that take the tab key, in tab order.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    // The window's scroll bars (SB_HORZ, SB_VERT), at the bottom and right edges: a visible one
    // takes its room from the client area, and moving it sends WM_HSCROLL / WM_VSCROLL.
    const TScrollBarInfo& ScrollBar(int bar) const { return scrollBars_[bar == SB_VERT ? 1 : 0]; }
    void SetScrollBar(int bar, const TScrollBarInfo& info);

    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TRect ClientRect() const override;

    void Invalidate() override;
    // Repaints only rect of the client area (what the window shows elsewhere stays).
    void InvalidateRect(const TRect& rect);
    void Repaint() override;
    void Update() override;
    void PaintTo(TCanvas& canvas, int x, int y) override;
    // Lays the aligned children out again (also done on every resize).
    void Realign();
    void DisableAlign() { ++alignLevel_; }
    void EnableAlign() { if (--alignLevel_ == 0) Realign(); }

    // Paints the client area into buffer (32 bits per pixel, the client's size).
    void PaintWindowTo(TBitmap& buffer);
    // Called by the widget set: paints the back buffer and returns it. With an area, only that
    // part of the client area is painted again (through a clip); the rest keeps what the last
    // paint left there, which the window still shows.
    TBitmap& PaintBackBuffer();
    TBitmap& PaintBackBuffer(const TRect& area);
    // Called by the widget set before it paints area: a control whose client area shows one
    // 24-bit picture of its size as it is (a movie frame) returns it, and the window shows it
    // without painting the back buffer; nullptr (the default) paints the back buffer.
    virtual TBitmap* WindowPicture(const TRect& area) {
        (void)area;
        return nullptr;
    }
    // Whether the widget set shows a painted back buffer for this control (native controls draw
    // themselves).
    virtual bool PaintsItself() const { return true; }
    // The control's back buffer as last painted (empty before the first paint).
    TBitmap* BackBuffer() const { return backBuffer_.get(); }

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    std::string ClassName() const override { return "TWinControl"; }

protected:
    void WndProc(TMessage& message) override;
    virtual void CreateParams(TCreateParams& params);
    // Makes the window through the widget set; may be called again after DestroyWnd.
    virtual void CreateWnd();
    virtual void DestroyWnd();
    // After the handle exists: push the state the window must reflect (text, enabled...).
    virtual void InitializeHandle() {}
    void UpdateBoundsToHandle() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    virtual void DoEnter() { if (OnEnter) OnEnter(this); }
    virtual void DoExit() { if (OnExit) OnExit(this); }
    virtual void KeyDown(uint16_t& key, TShiftState shift) { if (OnKeyDown) OnKeyDown(this, key, shift); }
    virtual void KeyUp(uint16_t& key, TShiftState shift) { if (OnKeyUp) OnKeyUp(this, key, shift); }
    virtual void KeyPress(char16_t& key) { if (OnKeyPress) OnKeyPress(this, key); }
    virtual void KillFocus() {}
    // Draws the client area on a canvas: background (EraseBackground), then PaintWindow, then
    // the windowless children.
    virtual bool EraseBackground(TCanvas& canvas);
    virtual void PaintWindow(TCanvas& canvas) { (void)canvas; }
    void PaintControls(TCanvas& canvas);
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
    // Lays out aligned children inside rect (the client area less the border).
    virtual void AlignControls(TControl* control, TRect& rect);
    // Shows the handle of every windowed child.
    void CreateChildHandles();
    TWidgetHandle* handle() const { return handle_.get(); }
    friend class TControl;
    friend class TCustomForm;

private:
    void DestroyHandle();
    void AnchorChildren(int oldWidth, int oldHeight);

    std::vector<TControl*> controls_;   // z-order, bottom first
    TScrollBarInfo scrollBars_[2];
    std::unique_ptr<TWidgetHandle> handle_;
    std::unique_ptr<TBitmap> backBuffer_;
    bool tabStop_ = false;
    bool doubleBuffered_ = false;
    int borderWidth_ = 0;
    int alignLevel_ = 0;
    bool aligning_ = false;
    TControl* mouseCapture_ = nullptr;   // the windowless child that took a mouse press
    TCursor shownCursor_ = crDefault;    // what the window shows now
};

// A windowed control that draws itself: Paint draws on Canvas, which is the back buffer.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner = nullptr);
    TCanvas& Canvas();
    TNotifyEvent OnPaint;
    std::string ClassName() const override { return "TCustomControl"; }

protected:
    virtual void Paint() { if (OnPaint) OnPaint(this); }
    void PaintWindow(TCanvas& canvas) override;

private:
    TCanvas* paintCanvas_ = nullptr;   // the canvas of the paint in progress
    TBitmap idleCanvasBitmap_;         // what Canvas draws on outside a paint
};

// A windowless control: drawn by its parent, on a canvas of its own size.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner = nullptr) : TControl(owner) {}
    TCanvas& Canvas();
    // Called by the parent with a canvas whose origin is the control's top-left corner.
    void PaintOn(TCanvas& canvas);
    void PaintTo(TCanvas& canvas, int x, int y) override;
    std::string ClassName() const override { return "TGraphicControl"; }

protected:
    virtual void Paint() {}
    // True for a control whose Paint draws through the canvas alone (no reading back of its
    // pixels): it is painted straight onto its parent's canvas, moved to its corner and clipped
    // to its bounds, instead of on a bitmap of its own copied in and out.
    virtual bool PaintsInPlace() const { return false; }

private:
    void PaintInPlace(TCanvas& canvas);
    TCanvas* paintCanvas_ = nullptr;
    TBitmap idleCanvasBitmap_;
};

// Links a control to an action: the control follows the action's caption, enabled state, hint
// and visibility while they still match the action's, and runs the action when clicked.
class TControlActionLink : public TActionLink {
public:
    explicit TControlActionLink(TControl* client) : TActionLink(client), control_(client) {}
    TControl* Control() const { return control_; }
    std::string ClassName() const override { return "TControlActionLink"; }

    bool IsCaptionLinked() override;
    bool IsEnabledLinked() override;
    bool IsHintLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetCaption(const WideString& value) override { if (IsCaptionLinked()) control_->SetCaption(value); }
    void SetEnabled(bool value) override { if (IsEnabledLinked()) control_->SetEnabled(value); }
    void SetHint(const WideString& value) override { if (IsHintLinked()) control_->SetHint(value); }
    void SetVisible(bool value) override { if (IsVisibleLinked()) control_->SetVisible(value); }

private:
    TControl* control_;
};

class TWinControlActionLink : public TControlActionLink {
public:
    using TControlActionLink::TControlActionLink;
    std::string ClassName() const override { return "TWinControlActionLink"; }
};

// Shows a cursor over the window the mouse is in; meant for WM_SETCURSOR handlers (SetCursorHook),
// which answer true after calling it. Does nothing outside such a handler.
void SetMouseCursor(TCursor cursor);

// Walks up to the form (or the topmost parent) of a control.
class TCustomForm;
TCustomForm* GetParentForm(const TControl* control);
