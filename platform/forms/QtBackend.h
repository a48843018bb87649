// The Qt back end's shared parts, for the back-end sources of this folder only (tests of this
// folder use it to reach the widgets as a user would). Nothing outside platform/forms includes it.
#pragma once

#include <QImage>
#include <QScrollBar>
#include <QPointer>
#include <QWidget>

#include "forms/WidgetSet.h"

namespace qtbackend {

// The QApplication, made on first use.
void EnsureApplication();
bool ApplicationExists();
// True while Qt delivers an event or emits a widget's signal to a handler of ours: a widget
// freed then must outlive the handler.
bool InsideEventDelivery();
// Marks a signal handler of ours for InsideEventDelivery.
class EventScope {
public:
    EventScope();
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

// Reports an exception the application's way (TApplication::HandleException).
void ReportException(TObject* sender, const std::exception& error);

// Runs a control's handling of a window event; what it throws is reported, never passed through
// Qt's own frames (which would leave Qt's state behind).
template <typename F>
void Safely(TObject* sender, F f) {
    try {
        f();
    } catch (const std::exception& error) {
        ReportException(sender, error);
    }
}

// As Safely, for a handler of a widget's signal.
template <typename F>
void InSignal(TObject* sender, F f) {
    EventScope scope;
    Safely(sender, f);
}

QString ToQString(const WideString& text);
// A file dialog's filter ("Images|*.gif;*.png|All|*.*") as Qt's name filters.
QStringList NameFilters(const WideString& filter);
WideString FromQString(const QString& text);
// A bitmap as a Qt image (32-bit, opaque).
QImage ToQImage(TBitmap& bitmap);
// The part Area of a 32-bit bitmap (clipped to it) as an opaque image of Area's size.
QImage ToQImage(TBitmap& bitmap, const TRect& area);
// The same part copied into the top left of Into, reused as it is when it is 32-bit and large
// enough, else made anew of the part's size; gives the size copied (empty when nothing was).
QSize CopyToQImage(TBitmap& bitmap, const TRect& area, QImage& into);
// A Qt image drawn into canvas at (x, y).
void DrawQImage(TCanvas& canvas, int x, int y, const QImage& image);
// A control's font as a Qt font (the installed family it maps to, its pixel size and styles),
// and the font and text colour applied to a native widget.
QFont ToQFont(TFont& font);
void ApplyFont(QWidget* widget, TControl& control);
// The key state of a Qt event as TShiftState.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

// A handle: one Qt widget (owned) for one control. Sub-classes make the widget of their family.
class QtHandle : public TWidgetHandle {
public:
    QtHandle(TWinControl& control, QWidget* widget);
    ~QtHandle() override;
    QWidget* Widget() const { return widget_; }
    // Where child windows go (the client area).
    virtual QWidget* ClientWidget() const { return widget_; }
    TWinControl& Control() const { return control_; }

    void SetBounds(const TRect& bounds) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetText(const WideString& text) override { (void)text; }
    WideString Text() const override { return control_.Caption(); }
    void Invalidate() override;
    void InvalidateRect(const TRect& rect) override;
    void Update() override;
    void SetFocus() override;
    bool Focused() const override;
    void ShowFocusCues() override;
    void BringToFront() override;
    void SendToBack() override;
    TPoint ClientOrigin() const override;
    void SetCursor(TCursor cursor) override;
    void PaintTo(TCanvas& canvas, int x, int y) override;
    void SetScrollBar(int bar, const TScrollBarInfo& info) override;
    // The scroll bar of the window (nullptr until it was first shown).
    QScrollBar* ScrollBarWidget(int bar) const;

protected:
    // Puts the visible scroll bars at the right and bottom edges.
    void PlaceScrollBars();

    TWinControl& control_;
    QPointer<QWidget> widget_;
    QPointer<QScrollBar> scrollBars_[2];
};

// The widget of a control that paints itself: shows the control's back buffer and forwards
// mouse, key, focus, size and close events to the control as messages.
class QtControlWidget : public QWidget {
public:
    QtControlWidget(TWinControl* control, QWidget* parent);
    // The handle is going: no more events reach the control.
    void Detach() { control_ = nullptr; }
    TWinControl* Control() const { return control_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void SendMouse(uint32_t msg, QMouseEvent* event);
    TWinControl* control_;
};

// Forwards the focus-in, key and mouse-enter events of a native widget to its control.
void ForwardNativeEvents(QWidget* widget, TWinControl& control);

// Back ends of the control families, registered by window class name when the widget set starts
// (each family's source has a Register function listed in QtWidgetSet.cpp).
using QtFactory = std::function<std::unique_ptr<QtHandle>(TWinControl& control, const TCreateParams& params, QWidget* parent)>;
void RegisterFamily(const std::string& winClassName, QtFactory factory);
void RegisterStandardControls();
void RegisterListViewFamily();

// The Qt widget behind a control (nullptr before its handle exists).
QWidget* WidgetOf(TWinControl& control);

// Windows key code of a Qt key (0 when it has none).
uint16_t VirtualKeyOf(int qtKey);

}  // namespace qtbackend
