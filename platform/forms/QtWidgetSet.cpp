// The Qt widget set: the QApplication, the generic window of self-painting controls, forms with
// their menu bars, pop-up menus and the event pump.
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>

#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "forms/Forms.h"
#include "forms/ImgList.h"
#include "forms/Menus.h"
#include "forms/QtBackend.h"
#include "graphics/FrameDraw.h"
#include "graphics/GDI.h"

namespace qtbackend {

namespace {

// Read by Wake from any thread.
std::atomic<QApplication*>& AppPointer() {
    static std::atomic<QApplication*> app{nullptr};
    return app;
}

std::map<std::string, QtFactory>& Families() {
    static std::map<std::string, QtFactory> families;
    return families;
}

Qt::CursorShape ShapeOf(TCursor cursor) {
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crMultiDrag: return Qt::DragMoveCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// A registered cursor picture as a Qt cursor (its colour image through its mask).
QCursor CursorOf(TCursor cursor) {
    HCURSOR handle = cursor > 0 ? Screen().Cursors(cursor) : nullptr;
    if (!handle) return QCursor(ShapeOf(cursor));
    ICONINFO info{};
    if (!GetIconInfo(handle, &info) || !info.hbmColor) return QCursor(Qt::ArrowCursor);
    TBitmap colour;
    colour.SetHandle(info.hbmColor);
    TBitmap mask;
    if (info.hbmMask) mask.SetHandle(info.hbmMask);
    QImage image = ToQImage(colour).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height() && !mask.Empty(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (y < mask.Height() && x < mask.Width() && (ColorToRGB(mask.Canvas().Pixels(x, y)) & 0xFFFFFF) != 0)
                image.setPixel(x, y, 0);
    return QCursor(QPixmap::fromImage(image), int(info.xHotspot), int(info.yHotspot));
}

uintptr_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uintptr_t keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// Sends a key event to a control as WM_KEYDOWN/WM_KEYUP (the shift state in LParam's top byte),
// followed for a press by WM_CHAR (or WM_SYSCHAR with Alt) for each typed character. True when
// the control is still there afterwards.
bool SendKey(QPointer<QWidget> guard, TWinControl* control, QKeyEvent* event, bool press) {
    TShiftState shift = ShiftOf(event->modifiers());
    uint16_t key = VirtualKeyOf(event->key());
    intptr_t lParam = intptr_t(uint32_t(shift) << 24);
    if (key) control->Perform(press ? WM_KEYDOWN : WM_KEYUP, key, lParam);
    if (!guard) return false;
    if (!press) return true;
    for (QChar ch : event->text()) {
        if (ch.unicode() < 0x20 && ch.unicode() != 0x08 && ch.unicode() != 0x0D && ch.unicode() != 0x1B) continue;
        control->Perform((shift & ssAlt) ? WM_SYSCHAR : WM_CHAR, ch.unicode(), lParam);
        if (!guard) return false;
    }
    if ((shift & ssAlt) && event->text().isEmpty() && key >= 'A' && key <= 'Z')
        control->Perform(WM_SYSCHAR, key, lParam);
    return guard != nullptr;
}

// Counts the events being delivered, and reports what a handler throws the application's way
// (an exception must not pass through Qt's own frames).
class FwApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        ++depth;
        bool result = false;
        try {
            result = QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Application().HandleException(nullptr, error);
        }
        --depth;
        return result;
    }
    static inline int depth = 0;
};

}  // namespace

bool InsideEventDelivery() { return FwApplication::depth > 0; }

void ReportException(TObject* sender, const std::exception& error) { Application().HandleException(sender, error); }

EventScope::EventScope() { ++FwApplication::depth; }
EventScope::~EventScope() { --FwApplication::depth; }

void EnsureApplication() {
    if (AppPointer()) return;
    if (QCoreApplication::instance()) {
        AppPointer() = qobject_cast<QApplication*>(QCoreApplication::instance());
        return;
    }
    static int argc = 1;
    static char name[] = "flickwright";
    static char* argv[] = {name, nullptr};
    // Lives for the rest of the run: windows may be freed until the very end. Qt's fonts come
    // from fontconfig too, so its data must outlive the text engine's release at exit.
    KeepFontconfigAtExit();
    AppPointer() = new FwApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationDisplayName(ToQString(Application().Title()));
}

bool ApplicationExists() { return AppPointer() != nullptr; }

QString ToQString(const WideString& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

WideString FromQString(const QString& text) {
    return WideString(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QImage ToQImage(TBitmap& bitmap) { return ToQImage(bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height())); }

namespace {

// Count 32-bit pixels of Row copied to Out with their spare bytes made opaque. A 32-bit row is
// blue, green, red, spare byte: on this little-endian machine the same word as Qt's 0xAARRGGBB,
// so four pixels at a time are one vector load, OR and store, eight where the processor has AVX2.
constexpr uint32_t OpaquePixel = 0xFF000000u;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) size_t CopyOpaqueEight(uint32_t* Out, const uint8_t* Row, size_t Count) {
    typedef uint32_t TEightPixels __attribute__((vector_size(32)));
    size_t x = 0;
    for (; x + 8 <= Count; x += 8) {
        TEightPixels eight;
        std::memcpy(&eight, Row + x * 4, 32);
        eight |= OpaquePixel;
        std::memcpy(Out + x, &eight, 32);
    }
    return x;
}
#endif

void CopyOpaque(uint32_t* Out, const uint8_t* Row, size_t Count) {
    static_assert(std::endian::native == std::endian::little);
    size_t x = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool eightAtATime = __builtin_cpu_supports("avx2");
    if (eightAtATime) x = CopyOpaqueEight(Out, Row, Count);
#endif
    typedef uint32_t TFourPixels __attribute__((vector_size(16)));
    for (; x + 4 <= Count; x += 4) {
        TFourPixels four;
        std::memcpy(&four, Row + x * 4, 16);
        four |= OpaquePixel;
        std::memcpy(Out + x, &four, 16);
    }
    for (; x < Count; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, Row + x * 4, 4);
        Out[x] = pixel | OpaquePixel;
    }
}

}  // namespace

QSize CopyToQImage(TBitmap& bitmap, const TRect& area, QImage& into) {
    if (bitmap.Empty()) return {};
    // A 24-bit bitmap is read as it is; others become 32-bit first.
    const bool rgb = bitmap.PixelFormat() == TPixelFormat::pf24bit;
    if (!rgb && bitmap.PixelFormat() != TPixelFormat::pf32bit) bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    const int left = std::max(0, int(area.Left)), top = std::max(0, int(area.Top));
    const int right = std::min(bitmap.Width(), int(area.Right)), bottom = std::min(bitmap.Height(), int(area.Bottom));
    if (left >= right || top >= bottom) return {};
    const QSize size(right - left, bottom - top);
    if (into.format() != QImage::Format_RGB32 || into.width() < size.width() || into.height() < size.height())
        into = QImage(size, QImage::Format_RGB32);
    // Copied and made opaque in one pass.
    const size_t width = size_t(size.width());
    uchar* bits = into.bits();
    const qsizetype bytesPerLine = into.bytesPerLine();
    // Rows lie a fixed stride apart (negative for a bottom-up buffer): two look-ups find them all.
    const uint8_t* row = bitmap.ScanLine(top) + size_t(left) * (rgb ? 3 : 4);
    const ptrdiff_t stride = bottom - top > 1 ? bitmap.ScanLine(top + 1) - bitmap.ScanLine(top) : 0;
    for (int y = top; y < bottom; ++y, row += stride) {
        uchar* out = bits + (y - top) * bytesPerLine;
        if (rgb) gdi::PutRGBRowOpaque(out, row, int64_t(width));
        else CopyOpaque(reinterpret_cast<uint32_t*>(out), row, width);
    }
    return size;
}

QImage ToQImage(TBitmap& bitmap, const TRect& area) {
    QImage image;
    CopyToQImage(bitmap, area, image);
    return image;
}

void DrawQImage(TCanvas& canvas, int x, int y, const QImage& source) {
    if (source.isNull()) return;
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    bitmap.SetSize(image.width(), image.height());
    for (int row = 0; row < image.height(); ++row) {
        uint8_t* out = bitmap.ScanLine(row);
        const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            out[col * 4] = uint8_t(in[col]);
            out[col * 4 + 1] = uint8_t(in[col] >> 8);
            out[col * 4 + 2] = uint8_t(in[col] >> 16);
            out[col * 4 + 3] = 0;
        }
    }
    uint32_t mode = canvas.CopyMode();
    canvas.SetCopyMode(cmSrcCopy);
    canvas.CopyRect(Bounds(x, y, image.width(), image.height()), bitmap.Canvas(), Rect(0, 0, image.width(), image.height()));
    canvas.SetCopyMode(mode);
}

QFont ToQFont(TFont& font) {
    QFont result;
    if (HFONT handle = font.Handle()) result.setFamily(QString::fromStdString(GetFontFamily(handle)));
    // A negative height is the character height, a positive one the cell's; Qt's pixel size is
    // the character height, which a cell height only approximates.
    result.setPixelSize(std::max(1, font.Height() < 0 ? -font.Height() : font.Height() * 4 / 5));
    result.setBold(font.Style() & fsBold);
    result.setItalic(font.Style() & fsItalic);
    result.setUnderline(font.Style() & fsUnderline);
    result.setStrikeOut(font.Style() & fsStrikeOut);
    return result;
}

void ApplyFont(QWidget* widget, TControl& control) {
    if (!widget) return;
    widget->setFont(ToQFont(control.Font()));
    COLORREF c = ColorToRGB(control.Font().Color());
    QPalette palette = widget->palette();
    QColor text(GetRValue(c), GetGValue(c), GetBValue(c));
    // A disabled control keeps the style's grey text, whatever colour its font has.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, text);
    widget->setPalette(palette);
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

uint16_t VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return uint16_t(VK_F1 + (qtKey - Qt::Key_F1));
    static const std::pair<int, uint16_t> kKeys[] = {
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB}, {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
        {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE},
    };
    for (const auto& [qt, vk] : kKeys)
        if (qt == qtKey) return vk;
    return 0;
}

void RegisterFamily(const std::string& winClassName, QtFactory factory) { Families()[winClassName] = std::move(factory); }

QWidget* WidgetOf(TWinControl& control) {
    if (!control.HandleAllocated()) return nullptr;
    auto* handle = dynamic_cast<QtHandle*>(control.Handle());
    return handle ? handle->Widget() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// QtHandle

QtHandle::QtHandle(TWinControl& control, QWidget* widget) : control_(control), widget_(widget) {}

namespace {
void StopNativeEvents(QWidget* widget);
}

QtHandle::~QtHandle() {
    if (!widget_) return;
    // The control is going: a widget whose deletion waits must not pass it further events.
    StopNativeEvents(widget_.data());
    if (auto* painted = dynamic_cast<QtControlWidget*>(widget_.data())) painted->Detach();
    widget_->hide();
    // Inside an event the widget may be in one of its own handlers: it goes once control is back
    // outside every event.
    if (InsideEventDelivery()) {
        widget_->setParent(nullptr);
        widget_->deleteLater();
    } else {
        delete widget_.data();
    }
}

void QtHandle::SetBounds(const TRect& bounds) {
    if (widget_) widget_->setGeometry(bounds.Left, bounds.Top, std::max(bounds.Width(), 0), std::max(bounds.Height(), 0));
    PlaceScrollBars();
}

QScrollBar* QtHandle::ScrollBarWidget(int bar) const { return scrollBars_[bar == SB_VERT ? 1 : 0]; }

void QtHandle::SetScrollBar(int bar, const TScrollBarInfo& info) {
    if (!widget_) return;
    const int index = bar == SB_VERT ? 1 : 0;
    QPointer<QScrollBar>& scrollBar = scrollBars_[index];
    if (!scrollBar) {
        if (!info.Visible) return;
        scrollBar = new QScrollBar(index == 1 ? Qt::Vertical : Qt::Horizontal, widget_);
        scrollBar->setFocusPolicy(Qt::NoFocus);
        const uint32_t message = index == 1 ? WM_VSCROLL : WM_HSCROLL;
        TWinControl* control = &control_;
        QScrollBar* widget = scrollBar;
        auto send = [control, message](uint32_t code, int position) {
            control->Perform(message, uintptr_t(code) | (uintptr_t(uint16_t(position)) << 16), 0);
        };
        // The control decides where the bar ends up: after each request the bar takes the
        // position the control gave it.
        QObject::connect(scrollBar, &QAbstractSlider::actionTriggered, scrollBar, [control, widget, send, index](int action) {
            uint32_t code = SB_ENDSCROLL;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            InSignal(control, [&] { send(code, widget->sliderPosition()); });
            widget->setSliderPosition(control->ScrollBar(index == 1 ? SB_VERT : SB_HORZ).Position);
        });
        QObject::connect(scrollBar, &QAbstractSlider::sliderReleased, scrollBar, [control, widget, send] {
            InSignal(control, [&] {
                send(SB_THUMBPOSITION, widget->sliderPosition());
                send(SB_ENDSCROLL, 0);
            });
        });
    }
    const QSignalBlocker blocker(scrollBar.data());
    scrollBar->setRange(info.Min, std::max(info.Min, info.Max - std::max(info.Page, 1) + 1));
    scrollBar->setPageStep(std::max(info.Page, 1));
    scrollBar->setValue(info.Position);
    scrollBar->setEnabled(info.Enabled);
    scrollBar->setVisible(info.Visible);
    PlaceScrollBars();
}

void QtHandle::PlaceScrollBars() {
    if (!widget_) return;
    const bool horizontal = scrollBars_[0] && control_.ScrollBar(SB_HORZ).Visible;
    const bool vertical = scrollBars_[1] && control_.ScrollBar(SB_VERT).Visible;
    const int width = widget_->width(), height = widget_->height();
    const int thickness = GetSystemMetrics(SM_CXVSCROLL), depth = GetSystemMetrics(SM_CYHSCROLL);
    if (horizontal) scrollBars_[0]->setGeometry(0, height - depth, std::max(0, width - (vertical ? thickness : 0)), depth);
    if (vertical) scrollBars_[1]->setGeometry(width - thickness, 0, thickness, std::max(0, height - (horizontal ? depth : 0)));
}

void QtHandle::SetVisible(bool visible) {
    if (widget_) widget_->setVisible(visible);
}

void QtHandle::SetEnabled(bool enabled) {
    if (widget_) widget_->setEnabled(enabled);
}

void QtHandle::Invalidate() {
    if (widget_) widget_->update();
}

void QtHandle::InvalidateRect(const TRect& rect) {
    if (widget_) widget_->update(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

void QtHandle::Update() {
    if (widget_ && widget_->isVisible()) widget_->repaint();
}

void QtHandle::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool QtHandle::Focused() const { return widget_ && widget_->hasFocus(); }

// The styles draw a focused control's frame only in a window whose focus the keyboard moved.
void QtHandle::ShowFocusCues() {
    if (widget_) widget_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

void QtHandle::BringToFront() {
    if (widget_) widget_->raise();
}

void QtHandle::SendToBack() {
    if (widget_) widget_->lower();
}

TPoint QtHandle::ClientOrigin() const {
    QWidget* client = ClientWidget();
    if (!client) return Point(0, 0);
    QPoint origin = client->mapToGlobal(QPoint(0, 0));
    return Point(origin.x(), origin.y());
}

void QtHandle::SetCursor(TCursor cursor) {
    if (widget_) widget_->setCursor(CursorOf(cursor));
}

void QtHandle::PaintTo(TCanvas& canvas, int x, int y) {
    if (!widget_) return;
    QWidget* client = ClientWidget();
    DrawQImage(canvas, x, y, client->grab().toImage());
}

// ---------------------------------------------------------------------------------------------
// QtControlWidget

QtControlWidget::QtControlWidget(TWinControl* control, QWidget* parent) : QWidget(parent), control_(control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(control->TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
}

namespace {
// About the size of a strip of a part painted (see paintEvent): small enough to stay in the cache.
constexpr int StripBytes = 64 * 1024;
}  // namespace

void QtControlWidget::paintEvent(QPaintEvent* event) {
    if (!control_ || !control_->PaintsItself()) return;
    QPainter painter(this);
    // Only the part Qt asks for is painted and handed over: a control that repaints a small area
    // (a label's text, a changed part of a movie frame) costs that area.
    const QRect part = event->rect();
    const TRect area = Rect(part.left(), part.top(), part.left() + part.width(), part.top() + part.height());
    Safely(control_, [&] {
        TBitmap* picture = control_->WindowPicture(area);
        TBitmap& source = picture ? *picture : control_->PaintBackBuffer(area);
        // The part goes over in strips of rows through one small image that every paint reuses:
        // a whole part copied at once would take and touch fresh memory the size of the window
        // (first touches cost more than the copy) and pass through the cache twice.
        static QImage strip;
        const int rows = std::max(1, StripBytes / std::max(1, part.width() * 4));
        for (int top = int(area.Top); top < int(area.Bottom); top += rows) {
            const int bottom = std::min(int(area.Bottom), top + rows);
            const QSize copied = CopyToQImage(source, Rect(area.Left, top, area.Right, bottom), strip);
            if (!copied.isEmpty()) painter.drawImage(QPoint(part.left(), top), strip, QRect(QPoint(0, 0), copied));
        }
    });
}

void QtControlWidget::SendMouse(uint32_t msg, QMouseEvent* event) {
    if (!control_) return;
    QPoint pos = event->position().toPoint();
    Qt::MouseButtons buttons = event->buttons();
    // A release no longer holds its button; Windows reports the keys as they are after it.
    Safely(control_, [&] { control_->Perform(msg, MouseKeys(buttons, event->modifiers()), MakeLParam(pos.x(), pos.y())); });
}

namespace {
uint32_t ButtonMessage(Qt::MouseButton button, uint32_t left, uint32_t right, uint32_t middle) {
    if (button == Qt::RightButton) return right;
    if (button == Qt::MiddleButton) return middle;
    return left;
}
}  // namespace

void QtControlWidget::mousePressEvent(QMouseEvent* event) {
    // A window that calls a part of itself its caption is dragged by it, as a title bar is.
    if (control_ && !control_->Parent() && event->button() == Qt::LeftButton) {
        QPoint global = event->globalPosition().toPoint();
        intptr_t hit = HTCLIENT;
        Safely(control_, [&] { hit = control_->Perform(WM_NCHITTEST, 0, MakeLParam(global.x(), global.y())); });
        if (hit == HTCAPTION && windowHandle() && windowHandle()->startSystemMove()) return;
    }
    SendMouse(ButtonMessage(event->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN), event);
}

void QtControlWidget::mouseReleaseEvent(QMouseEvent* event) {
    SendMouse(ButtonMessage(event->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP), event);
}

void QtControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    SendMouse(ButtonMessage(event->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK), event);
}

void QtControlWidget::mouseMoveEvent(QMouseEvent* event) { SendMouse(WM_MOUSEMOVE, event); }

void QtControlWidget::wheelEvent(QWheelEvent* event) {
    if (!control_) return;
    QPoint global = event->globalPosition().toPoint();
    uintptr_t wParam = (MouseKeys(event->buttons(), event->modifiers()) & 0xFFFF) |
                       (uintptr_t(uint16_t(int16_t(event->angleDelta().y()))) << 16);
    intptr_t handled = 0;
    Safely(control_, [&] { handled = control_->Perform(WM_MOUSEWHEEL, wParam, MakeLParam(global.x(), global.y())); });
    if (handled == 0) event->ignore();
}

void QtControlWidget::enterEvent(QEnterEvent* event) {
    if (!control_) return;
    QPoint pos = event->position().toPoint();
    Safely(control_, [&] { control_->Perform(WM_MOUSEMOVE, 0, MakeLParam(pos.x(), pos.y())); });
}

void QtControlWidget::leaveEvent(QEvent*) {
    if (control_) Safely(control_, [&] { control_->Perform(WM_MOUSELEAVE); });
}

void QtControlWidget::keyPressEvent(QKeyEvent* event) {
    if (control_) Safely(control_, [&] { SendKey(this, control_, event, true); });
}

void QtControlWidget::keyReleaseEvent(QKeyEvent* event) {
    if (control_) Safely(control_, [&] { SendKey(this, control_, event, false); });
}

void QtControlWidget::focusInEvent(QFocusEvent*) {
    if (control_) Safely(control_, [&] { control_->Perform(WM_SETFOCUS); });
}

namespace {

// Watches a native widget's events for its control.
class NativeEventFilter : public QObject {
public:
    NativeEventFilter(QWidget* widget, TWinControl& control) : QObject(widget), control_(&control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool eaten = false;
        Safely(control_, [&] { eaten = Filter(watched, event); });
        return eaten;
    }

    bool Filter(QObject* watched, QEvent* event) {
        QPointer<QObject> guard(watched);
        switch (event->type()) {
        case QEvent::FocusIn: control_->Perform(WM_SETFOCUS); break;
        case QEvent::Enter: control_->Perform(WM_MOUSEMOVE, 0, 0); break;
        case QEvent::Leave: control_->Perform(WM_MOUSELEAVE); break;
        case QEvent::KeyPress: {
            // Shortcuts and key handlers see the key first; a handler that zeroes it eats it.
            auto* key = static_cast<QKeyEvent*>(event);
            TShiftState shift = ShiftOf(key->modifiers());
            uint16_t vk = VirtualKeyOf(key->key());
            if (vk) {
                TMessage message{WM_KEYDOWN, vk, intptr_t(uint32_t(shift) << 24), 0};
                control_->WindowProc(message);
                if (!guard || message.Result != 0) return true;
            }
            // Typed characters pass OnKeyPress; one it sets to 0 never reaches the widget.
            for (QChar ch : key->text()) {
                if (ch.unicode() < 0x20) continue;
                TMessage message{WM_CHAR, ch.unicode(), intptr_t(uint32_t(shift) << 24), 0};
                control_->WindowProc(message);
                if (!guard || message.WParam == 0) return true;
            }
            break;
        }
        default: break;
        }
        return false;
    }

private:
    TWinControl* control_;
};

void StopNativeEvents(QWidget* widget) {
    for (QObject* child : widget->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
        if (auto* filter = dynamic_cast<NativeEventFilter*>(child)) {
            widget->removeEventFilter(filter);
            delete filter;
        }
}

}  // namespace

void ForwardNativeEvents(QWidget* widget, TWinControl& control) {
    widget->installEventFilter(new NativeEventFilter(widget, control));
}

// ---------------------------------------------------------------------------------------------
// Forms: a top-level window holding the menu bar and the client widget.

namespace {

class QtFormWindow : public QWidget {
public:
    QtFormWindow(TCustomForm* form, Qt::WindowFlags flags) : QWidget(nullptr, flags), form_(form) {}
    void Detach() { form_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The form decides (OnCloseQuery, OnClose); the window never closes by itself.
        event->ignore();
        if (form_) Safely(form_, [&] { form_->Perform(WM_CLOSE); });
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (form_ && !applying_) Safely(form_, [&] { form_->Perform(WM_SIZE, 0, MakeLParam(width(), height())); });
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (form_ && !applying_) Safely(form_, [&] { form_->Perform(WM_MOVE, 0, MakeLParam(geometry().x(), geometry().y())); });
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (form_ && event->type() == QEvent::ActivationChange)
            Safely(form_, [&] { form_->Perform(WM_ACTIVATE, isActiveWindow() ? 1 : 0); });
    }
    // The window gets the keys while no widget of it has the focus: they are the form's, as an
    // active window without a focused control takes them itself.
    void keyPressEvent(QKeyEvent* event) override { FormKey(event, true); }
    void keyReleaseEvent(QKeyEvent* event) override { FormKey(event, false); }
    void FormKey(QKeyEvent* event, bool press) {
        QWidget* focused = QApplication::focusWidget();
        if (!form_ || (focused && focused != this)) {
            event->ignore();
            return;
        }
        Safely(form_, [&] { SendKey(this, form_, event, press); });
    }

public:
    bool applying_ = false;

private:
    TCustomForm* form_;
};

void AddMenuItems(QMenu* menu, TMenuItem& parent, TCustomForm* form);

// An owner-drawn menu entry: the item measures and draws itself (selected while the mouse is over
// it) through our canvas, and a click on it chooses it.
class QtOwnerDrawItem : public QWidget {
public:
    QtOwnerDrawItem(TMenuItem& item, QWidgetAction* action, QWidget* parent)
        : QWidget(parent), item_(&item), action_(action) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        TBitmap probe;
        probe.SetSize(1, 1);
        Safely(item_, [&] { item_->MeasureItem(probe.Canvas(), width_, height_); });
        setFixedSize(std::max(width_, 1), std::max(height_, 1));
    }
    QSize sizeHint() const override { return QSize(std::max(width_, 1), std::max(height_, 1)); }

protected:
    void paintEvent(QPaintEvent*) override {
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf32bit);
        picture.SetSize(width(), height());
        TOwnerDrawState state = 0;
        if (underMouse() && item_->Enabled()) state |= odSelected;
        if (!item_->Enabled()) state |= odDisabled | odGrayed;
        if (item_->Checked()) state |= odChecked;
        if (item_->Default()) state |= odDefault;
        Safely(item_, [&] { item_->DrawItem(picture.Canvas(), Rect(0, 0, width(), height()), state); });
        QPainter painter(this);
        painter.drawImage(0, 0, ToQImage(picture));
    }
    void enterEvent(QEnterEvent*) override {
        update();
        if (action_) action_->hover();
    }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !item_->Enabled() || !action_) return;
        // The menus close first, as after any choice; then the item runs.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
        action_->trigger();
    }

private:
    TMenuItem* item_;
    QPointer<QWidgetAction> action_;
    int width_ = 0;
    int height_ = 0;
};

// One QAction per item; sub-items become sub-menus. Hovering sends WM_MENUSELECT to the form.
void AddMenuItem(QWidget* menu, TMenuItem& item, TCustomForm* form) {
    if (!item.Visible()) return;
    if (item.IsLine()) {
        if (auto* m = qobject_cast<QMenu*>(menu)) m->addSeparator();
        return;
    }
    QString caption = ToQString(item.Caption());
    QAction* action = nullptr;
    if (item.Count() > 0) {
        QMenu* sub = new QMenu(caption, menu);
        AddMenuItems(sub, item, form);
        action = sub->menuAction();
        if (form) {
            QObject::connect(sub, &QMenu::aboutToHide, sub, [form] {
                Safely(form, [&] { form->Perform(WM_MENUSELECT, uintptr_t(0xFFFF) << 16, 0); });
            });
        }
    } else {
        TMenu* parentMenu = item.GetParentMenu();
        bool ownerDraw = parentMenu && (parentMenu->OwnerDraw() || item.OnDrawItem || item.OnAdvancedDrawItem);
        if (ownerDraw && qobject_cast<QMenu*>(menu)) {
            auto* widgetAction = new QWidgetAction(menu);
            widgetAction->setDefaultWidget(new QtOwnerDrawItem(item, widgetAction, nullptr));
            action = widgetAction;
        } else {
            action = new QAction(caption, menu);
        }
        TMenuItem* target = &item;
        QObject::connect(action, &QAction::triggered, action, [target] { InSignal(target, [&] { target->Click(); }); });
    }
    action->setEnabled(item.Enabled());
    action->setCheckable(item.Checked() || item.RadioItem() || item.AutoCheck());
    action->setChecked(item.Checked());
    // The radio items of a group show the round mark of a choice of one, not a check box's.
    if (item.RadioItem()) {
        const QString name = QStringLiteral("radio-group-%1").arg(item.GroupIndex());
        auto* group = menu->findChild<QActionGroup*>(name, Qt::FindDirectChildrenOnly);
        if (!group) {
            group = new QActionGroup(menu);
            group->setObjectName(name);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        group->addAction(action);
    }
    if (item.ShortCut() != 0) action->setShortcut(QKeySequence(ToQString(ShortCutToText(item.ShortCut()))));
    action->setShortcutContext(Qt::WidgetShortcut);   // shortcuts are dispatched by the forms
    if (item.Default()) {
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
    }
    // Images and owner-drawn items show as the picture the item draws of itself.
    TMenu* owner = item.GetParentMenu();
    if (owner && owner->Images() && item.ImageIndex() >= 0 && item.ImageIndex() < owner->Images()->Count()) {
        TBitmap image;
        owner->Images()->GetBitmap(item.ImageIndex(), image);
        action->setIcon(QIcon(QPixmap::fromImage(ToQImage(image))));
    }
    if (owner && !qobject_cast<QWidgetAction*>(action) && (owner->OwnerDraw() || item.OnDrawItem || item.OnAdvancedDrawItem)) {
        TBitmap probe;
        probe.SetSize(1, 1);
        int width = 0, height = 0;
        item.MeasureItem(probe.Canvas(), width, height);
        if (width > 0 && height > 0) {
            TBitmap picture;
            picture.SetPixelFormat(TPixelFormat::pf32bit);
            picture.SetSize(width, height);
            item.DrawItem(picture.Canvas(), Rect(0, 0, width, height), item.Enabled() ? 0 : odDisabled);
            action->setIcon(QIcon(QPixmap::fromImage(ToQImage(picture))));
        }
    }
    if (form) {
        uint16_t command = item.Command();
        uintptr_t handle = item.Handle();
        QObject::connect(action, &QAction::hovered, action, [form, command, handle] {
            uintptr_t flags = handle ? 0x10 : 0;
            Safely(form, [&] { form->Perform(WM_MENUSELECT, (flags << 16) | command, intptr_t(handle)); });
        });
    }
    menu->addAction(action);
}

void AddMenuItems(QMenu* menu, TMenuItem& parent, TCustomForm* form) {
    for (int i = 0; i < parent.Count(); ++i) AddMenuItem(menu, *parent.Items(i), form);
}

class QtFormHandle : public QtHandle {
public:
    QtFormHandle(TCustomForm& form, const TCreateParams& params)
        : QtHandle(form, new QtFormWindow(&form, FlagsOf(params))), form_(form) {
        auto* layout = new QVBoxLayout(widget_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        menuBar_ = new QMenuBar(widget_);
        menuBar_->setNativeMenuBar(false);
        menuBar_->hide();
        client_ = new QtControlWidget(&form, widget_);
        layout->addWidget(menuBar_);
        layout->addWidget(client_, 1);
        widget_->setWindowTitle(ToQString(params.Caption));
        if (!(params.Style & WS_THICKFRAME)) fixedSize_ = true;
        if (form.Menu()) SetMenu(form.Menu());
    }
    ~QtFormHandle() override {
        if (client_) client_->Detach();
        if (auto* window = dynamic_cast<QtFormWindow*>(widget_.data())) window->Detach();
    }
    QWidget* ClientWidget() const override { return client_; }
    void SetText(const WideString& text) override {
        if (widget_) widget_->setWindowTitle(ToQString(text));
    }
    void SetCursor(TCursor cursor) override {
        if (client_) client_->setCursor(CursorOf(cursor));
    }
    void SetBounds(const TRect& bounds) override {
        auto* window = static_cast<QtFormWindow*>(widget_.data());
        if (!window) return;
        window->applying_ = true;
        window->setGeometry(bounds.Left, bounds.Top, std::max(bounds.Width(), 1), std::max(bounds.Height(), 1));
        if (fixedSize_) window->setFixedSize(std::max(bounds.Width(), 1), std::max(bounds.Height(), 1));
        // The user cannot drag a sizeable window below its constraints.
        else window->setMinimumSize(form_.Constraints().MinWidth, form_.Constraints().MinHeight);
        window->applying_ = false;
    }
    void Invalidate() override {
        if (client_) client_->update();
    }
    void InvalidateRect(const TRect& rect) override {
        if (client_) client_->update(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
    }
    void Update() override {
        if (client_ && client_->isVisible()) client_->repaint();
    }
    void Activate() override {
        if (!widget_) return;
        widget_->raise();
        widget_->activateWindow();
        // A window system that kept a hidden window as its focus window (the offscreen one does)
        // does not report it activated again when it is shown again, while the widgets forgot it
        // at the hide: without this, a form opened a second time has no active control focused,
        // and draws differently from its first opening.
        QWindow* window = widget_->windowHandle();
        // Qt 6.5 deprecates the call; it is still the only way to tell the widgets of it.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        if (window && QGuiApplication::focusWindow() == window && QApplication::activeWindow() != widget_)
            QApplication::setActiveWindow(widget_);
        QT_WARNING_POP
    }
    void SetVisible(bool visible) override {
        if (!widget_) return;
        // Qt takes a window's modality when it is shown and releases it when it is hidden, so a
        // modal form is hidden while still modal: made non-modal first, it would go on blocking
        // every other window after it closed.
        if (visible && form_.Modal()) widget_->setWindowModality(Qt::ApplicationModal);
        widget_->setVisible(visible);
        if (!visible) widget_->setWindowModality(Qt::NonModal);
    }
    void SetWindowState(int state) override {
        if (!widget_) return;
        auto* window = static_cast<QtFormWindow*>(widget_.data());
        // A fixed-size window must be let loose to be maximised.
        if (state == 2 && fixedSize_) {
            window->setMinimumSize(0, 0);
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        if (state == 1) window->showMinimized();
        else if (state == 2) window->showMaximized();
        else window->showNormal();
    }
    void SetMenu(TMainMenu* menu) override {
        menuBar_->clear();
        if (menu) {
            for (int i = 0; i < menu->Items()->Count(); ++i) {
                TMenuItem* item = menu->Items()->Items(i);
                if (!item->Visible()) continue;
                if (item->Count() > 0) {
                    QMenu* sub = menuBar_->addMenu(ToQString(item->Caption()));
                    AddMenuItems(sub, *item, &form_);
                    sub->setEnabled(item->Enabled());
                } else {
                    AddMenuItem(menuBar_, *item, &form_);
                }
            }
        }
        menuBar_->setVisible(menu && menu->Items()->Count() > 0);
    }
    int MenuHeight() const override {
        return menuBar_ && menuBar_->isVisibleTo(widget_) ? menuBar_->sizeHint().height() : 0;
    }

private:
    static Qt::WindowFlags FlagsOf(const TCreateParams& params) {
        Qt::WindowFlags flags = Qt::Window;
        if (params.ExStyle & WS_EX_TOOLWINDOW) flags = Qt::Tool;
        else if (params.ExStyle & WS_EX_DLGMODALFRAME) flags = Qt::Dialog;
        if (!(params.Style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
        else {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (params.Style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (params.Style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
            if (params.Style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
        }
        if (params.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        return flags;
    }

    TCustomForm& form_;
    QMenuBar* menuBar_ = nullptr;
    QtControlWidget* client_ = nullptr;
    bool fixedSize_ = false;
};

// The widget set.
class QtWidgetSet : public TWidgetSet {
public:
    QtWidgetSet() {
        RegisterFamily("TForm", [](TWinControl& control, const TCreateParams& params, QWidget*) -> std::unique_ptr<QtHandle> {
            auto* form = dynamic_cast<TCustomForm*>(&control);
            if (!form) return nullptr;
            return std::make_unique<QtFormHandle>(*form, params);
        });
        RegisterFamily("THintWindow", [](TWinControl& control, const TCreateParams&, QWidget*) -> std::unique_ptr<QtHandle> {
            auto* widget = new QtControlWidget(&control, nullptr);
            widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
            widget->setAttribute(Qt::WA_ShowWithoutActivating);
            return std::make_unique<QtHandle>(control, widget);
        });
        RegisterStandardControls();
    }

    std::unique_ptr<TWidgetHandle> CreateHandle(TWinControl& control, const TCreateParams& params) override {
        EnsureApplication();
        QWidget* parent = nullptr;
        if (params.WndParent) {
            auto* parentHandle = dynamic_cast<QtHandle*>(params.WndParent->Handle());
            if (parentHandle) parent = parentHandle->ClientWidget();
        }
        auto family = Families().find(params.WinClassName);
        if (family != Families().end()) {
            if (auto handle = family->second(control, params, parent)) return handle;
        }
        // Everything else paints itself; a control without a parent becomes a window of its own.
        auto* widget = new QtControlWidget(&control, parent);
        if (!parent) widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        return std::make_unique<QtHandle>(control, widget);
    }

    void ProcessEvents(int waitMs) override {
        if (!ApplicationExists()) {
            // Before the window system is started there are no events to wait for: the wait
            // ends when the time is up or something is handed to the main thread (Wake).
            if (waitMs <= 0) return;
            std::unique_lock lock(wakeLock_);
            wakeUp_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return woken_; });
            woken_ = false;
            return;
        }
        // Widgets whose controls went inside an event are deleted once no event is being handled.
        if (!InsideEventDelivery()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (waitMs <= 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        // Wait for the next event, but not longer than waitMs: to the millisecond, as the wait
        // may last until one of our timers is due (a coarse timer may end it 5 % late).
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(waitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    void Wake() override {
        if (ApplicationExists()) {
            QCoreApplication::postEvent(AppPointer().load(), new QEvent(QEvent::User));
            return;
        }
        {
            std::lock_guard lock(wakeLock_);
            woken_ = true;
        }
        wakeUp_.notify_all();
    }

    TRect DesktopRect() override {
        EnsureApplication();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return Rect(0, 0, 1024, 768);
        QRect area = screen->geometry();
        return Bounds(area.x(), area.y(), area.width(), area.height());
    }

    TRect WorkAreaRect() override {
        EnsureApplication();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return Rect(0, 0, 1024, 768);
        QRect area = screen->availableGeometry();
        return Bounds(area.x(), area.y(), area.width(), area.height());
    }

    // Only a running window system is asked: a program that has shown no window yet (or a
    // test without one) gets the fallback instead of starting the window system here.
    TPoint ScreenPixelsPerInch() override {
        if (!ApplicationExists()) return Point(96, 96);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return Point(96, 96);
        return Point(int(std::lround(screen->logicalDotsPerInchX())), int(std::lround(screen->logicalDotsPerInchY())));
    }

    int ScreenColorDepth() override {
        if (!ApplicationExists()) return 32;
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->depth() : 32;
    }

    TPoint CursorPos() override {
        QPoint pos = QCursor::pos();
        return Point(pos.x(), pos.y());
    }

    // Qt reports buttons after the window system's own left-handed mapping, so its left button is
    // already the primary one and the buttons never count as swapped here.
    uint32_t MouseButtonsDown() override {
        if (!ApplicationExists()) return 0;
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        return ((buttons & Qt::LeftButton) ? uint32_t(MK_LBUTTON) : 0u) |
               ((buttons & Qt::RightButton) ? uint32_t(MK_RBUTTON) : 0u) |
               ((buttons & Qt::MiddleButton) ? uint32_t(MK_MBUTTON) : 0u);
    }

    void SetApplicationTitle(const WideString& title) override {
        if (ApplicationExists()) QGuiApplication::setApplicationDisplayName(ToQString(title));
    }

    bool SetApplicationIcon(const std::string& file) override {
        EnsureApplication();
        const QPixmap picture(QString::fromUtf8(file.data(), qsizetype(file.size())));
        if (picture.isNull()) return false;
        QGuiApplication::setWindowIcon(QIcon(picture));
        return true;
    }

    void SetGlobalCursor(TCursor cursor) override {
        if (!ApplicationExists()) return;
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        if (cursor != crDefault) QApplication::setOverrideCursor(CursorOf(cursor));
    }

private:
    // Ends a wait of ProcessEvents before the window system is started.
    std::mutex wakeLock_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
};

// Made on first use (also from worker threads that post messages).
std::unique_ptr<TWidgetSet>& Installed() {
    static std::unique_ptr<TWidgetSet> installed = std::make_unique<QtWidgetSet>();
    return installed;
}

}  // namespace

}  // namespace qtbackend

// What the program links to have windows (forms/CMakeLists.txt); WindowSystem.cpp calls these.
extern "C" const int FlickwrightQtWidgetSetLink = 0;

TWidgetSet& QtBackEndWidgetSet() { return *qtbackend::Installed(); }

void QtBackEndSetWidgetSet(std::unique_ptr<TWidgetSet> widgetSet) {
    qtbackend::Installed() = widgetSet ? std::move(widgetSet) : std::make_unique<qtbackend::QtWidgetSet>();
}

void QtBackEndShowPopupMenu(TPopupMenu& menu, int x, int y) {
    using namespace qtbackend;
    EnsureApplication();
    QMenu popup;
    auto* form = dynamic_cast<TCustomForm*>(menu.Owner());
    AddMenuItems(&popup, *menu.Items(), form);
    // The chosen item's Click runs from its action's signal before exec returns.
    popup.exec(QPoint(x, y));
}
