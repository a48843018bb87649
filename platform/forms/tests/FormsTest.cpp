// Forms and self-painting controls through the Qt back end (offscreen): the back buffer, window
// settings, modal loops, closing, menus and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "FormsTestSupport.h"
#include "forms/Menus.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"
#include "graphics/FrameDraw.h"
#include "testsupport/TestSupport.h"

namespace {

using formstest::PixelRGB;

// Paints a red square at (2, 2)-(8, 8) on its colour.
class TSquare : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int paints = 0;

protected:
    void Paint() override {
        ++paints;
        Canvas().Brush().SetColor(clRed);
        Canvas().FillRect(Rect(2, 2, 8, 8));
    }
};

// Paints its left half blue and leaves its right half alone.
class THalf : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override {
        Canvas().Brush().SetColor(clBlue);
        Canvas().FillRect(Rect(0, 0, Width() / 2, Height()));
    }
};

TEST(Painting, ControlsPaintIntoACanvasAtAnOrigin) {
    TSquare square;
    square.SetBounds(0, 0, 20, 10);
    square.SetColor(clWhite);
    THalf half(nullptr);
    half.SetBounds(10, 0, 10, 10);
    half.SetParent(&square);

    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(30, 20);
    target.Canvas().Brush().SetColor(clLime);
    target.Canvas().FillRect(Rect(0, 0, 30, 20));
    square.PaintTo(target.Canvas(), 3, 4);

    TCanvas& c = target.Canvas();
    EXPECT_EQ(PixelRGB(c, 2, 4), 0x00FF00u);    // left of the control: untouched
    EXPECT_EQ(PixelRGB(c, 3, 4), 0xFFFFFFu);    // background
    EXPECT_EQ(PixelRGB(c, 5, 6), 0xFF0000u);    // the square's first pixel
    EXPECT_EQ(PixelRGB(c, 10, 11), 0xFF0000u);  // its last
    EXPECT_EQ(PixelRGB(c, 11, 12), 0xFFFFFFu);
    EXPECT_EQ(PixelRGB(c, 13, 4), 0x0000FFu);   // the windowless child's painted half
    EXPECT_EQ(PixelRGB(c, 17, 13), 0x0000FFu);
    EXPECT_EQ(PixelRGB(c, 18, 4), 0xFFFFFFu);   // its untouched half shows the parent
    EXPECT_EQ(PixelRGB(c, 22, 13), 0xFFFFFFu);
    EXPECT_EQ(PixelRGB(c, 23, 4), 0x00FF00u);
    half.SetParent(nullptr);
}

TEST(Painting, TheWindowShowsTheBackBuffer) {
    TForm form;
    form.SetBounds(50, 50, 120, 80);
    TSquare square(&form);
    square.SetParent(&form);
    square.SetBounds(10, 10, 20, 10);
    square.SetColor(clYellow);
    form.Show();
    Application().ProcessMessages();

    QWidget* widget = qtbackend::WidgetOf(square);
    ASSERT_NE(widget, nullptr);
    QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), 20);
    ASSERT_EQ(shown.height(), 10);
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(shown.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(7, 7) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(8, 8) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_GT(square.paints, 0);

    // The form's own client area shows its colour around the child.
    TBitmap whole;
    whole.SetPixelFormat(TPixelFormat::pf24bit);
    whole.SetSize(120, 80);
    form.PaintTo(whole.Canvas(), 0, 0);
    COLORREF face = ColorToRGB(clBtnFace);
    EXPECT_EQ(PixelRGB(whole.Canvas(), 5, 5), (uint32_t(GetRValue(face)) << 16) | (uint32_t(GetGValue(face)) << 8) | GetBValue(face));
    EXPECT_EQ(PixelRGB(whole.Canvas(), 12, 12), 0xFF0000u);
    form.Hide();
}

// Shows a 24-bit picture of its own as it is, never painting its back buffer.
class TPictured : public TSquare {
public:
    using TSquare::TSquare;
    TBitmap Picture;
    TBitmap* WindowPicture(const TRect&) override { return &Picture; }
};

TEST(Painting, AWindowPictureIsShownAsItIs) {
    TForm form;
    form.SetBounds(50, 50, 120, 80);
    TPictured pictured(&form);
    pictured.SetParent(&form);
    pictured.SetBounds(10, 10, 17, 5);   // rows of vector steps of eight and four and single pixels
    pictured.Picture.SetPixelFormat(TPixelFormat::pf24bit);
    pictured.Picture.SetSize(17, 5);
    const auto colour = [](int X, int Y) { return uint32_t(X * 15) << 16 | uint32_t(Y * 50) << 8 | uint32_t(X + Y * 13); };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x) {
            const uint32_t c = colour(x, y);
            pictured.Picture.Canvas().SetPixels(x, y, TColor(RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c))));
        }
    form.Show();
    Application().ProcessMessages();
    QImage shown = qtbackend::WidgetOf(pictured)->grab().toImage();
    ASSERT_EQ(shown.format(), QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x) wrong += shown.pixel(x, y) != (0xFF000000u | colour(x, y));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pictured.paints, 0);
    form.Hide();
}

// Parts of a picture that changes between paints, each painted alone into what the window showed
// before: the part shows the picture as it is now and the rest stays as it was, for parts smaller
// and larger than the ones before, and for parts wide enough to go over in many strips of rows.
TEST(Painting, PartsOfAChangingWindowPictureAreShownWhereTheyLie) {
    TForm form;
    form.SetBounds(50, 50, 120, 80);
    TPictured pictured(&form);
    pictured.SetParent(&form);
    const auto colour = [](int X, int Y, int Frame) {
        return uint32_t(X * 15 + Frame * 40) << 16 | uint32_t(Y * 50 + X / 256) << 8 | uint32_t(X + Y * 13 + Frame * 7);
    };
    const auto draw = [&](int Width, int Height, int Frame) {
        pictured.SetBounds(10, 10, Width, Height);
        pictured.Picture.SetPixelFormat(TPixelFormat::pf24bit);
        pictured.Picture.SetSize(Width, Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint32_t c = colour(x, y, Frame);
                uint8_t* pixel = pictured.Picture.ScanLine(y) + x * 3;   // blue, green, red
                pixel[0] = uint8_t(c), pixel[1] = uint8_t(c >> 8), pixel[2] = uint8_t(c >> 16);
            }
    };
    draw(17, 6, 0);
    form.Show();
    Application().ProcessMessages();
    QWidget* widget = qtbackend::WidgetOf(pictured);
    constexpr int ShownWidth = 2100, ShownHeight = 40;
    QImage shown(ShownWidth, ShownHeight, QImage::Format_RGB32);
    std::vector<int> frameAt(size_t(ShownWidth * ShownHeight), -1);   // the frame each pixel shows
    const auto paint = [&](const QRect& Part, int Frame) {
        widget->render(&shown, Part.topLeft(), QRegion(Part), QWidget::DrawWindowBackground);
        for (int y = Part.top(); y <= Part.bottom(); ++y)
            for (int x = Part.left(); x <= Part.right(); ++x) frameAt[size_t(y * ShownWidth + x)] = Frame;
    };
    const auto wrongPixels = [&](int Width, int Height) {
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                wrong += shown.pixel(x, y) != (0xFF000000u | colour(x, y, frameAt[size_t(y * ShownWidth + x)]));
        return wrong;
    };
    paint(QRect(0, 0, 17, 6), 0);
    draw(17, 6, 1);
    paint(QRect(3, 1, 9, 3), 1);     // smaller than the part before, away from the corner
    draw(17, 6, 2);
    paint(QRect(12, 4, 5, 2), 2);
    EXPECT_EQ(wrongPixels(17, 6), 0);
    draw(ShownWidth, ShownHeight, 3);   // 8,400 bytes a row: a few rows a strip
    paint(QRect(0, 0, ShownWidth, ShownHeight), 3);
    draw(ShownWidth, ShownHeight, 4);
    paint(QRect(5, 3, 2090, 33), 4);    // strips that start and end away from the picture's edges
    draw(ShownWidth, ShownHeight, 5);
    paint(QRect(30, 20, 40, 19), 5);
    EXPECT_EQ(wrongPixels(ShownWidth, ShownHeight), 0);
    EXPECT_EQ(pictured.paints, 0);
    form.Hide();
}

// A part of a back buffer handed to the window: every pixel's colour, made opaque whatever the
// buffer's fourth byte holds, for parts of widths that are and are not whole steps of the copy.
TEST(Painting, BackBufferPartsBecomeOpaqueImages) {
    TBitmap buffer;
    buffer.SetPixelFormat(TPixelFormat::pf32bit);
    buffer.SetSize(13, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13 * 4; ++x) buffer.ScanLine(y)[x] = uint8_t(31 * y + 7 * x + 3);
    for (const TRect& part : {Rect(0, 0, 13, 3), Rect(2, 1, 11, 3), Rect(5, 0, 8, 2), Rect(1, 2, 2, 3)}) {
        const QImage image = qtbackend::ToQImage(buffer, part);
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.width(), part.Width());
        ASSERT_EQ(image.height(), part.Height());
        for (int y = 0; y < part.Height(); ++y)
            for (int x = 0; x < part.Width(); ++x) {
                const uint8_t* pixel = buffer.ScanLine(part.Top + y) + (part.Left + x) * 4;
                EXPECT_EQ(image.pixel(x, y), 0xFF000000u | uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0])
                    << part.Left << "," << part.Top << " + " << x << "," << y;
            }
    }
}

TEST(FormWindows, BorderStylesAndStayOnTopBecomeWindowFlags) {
    struct Row {
        TFormBorderStyle border;
        TFormStyle style;
        Qt::WindowType type;
        bool onTop;
        bool frameless;
    };
    const Row rows[] = {
        {TFormBorderStyle::bsSizeable, TFormStyle::fsNormal, Qt::Window, false, false},
        {TFormBorderStyle::bsToolWindow, TFormStyle::fsStayOnTop, Qt::Tool, true, false},
        {TFormBorderStyle::bsDialog, TFormStyle::fsNormal, Qt::Dialog, false, false},
        {TFormBorderStyle::bsNone, TFormStyle::fsStayOnTop, Qt::Window, true, true},
    };
    for (const Row& row : rows) {
        TForm form;
        form.SetBorderStyle(row.border);
        form.SetFormStyle(row.style);
        form.HandleNeeded();
        Qt::WindowFlags flags = qtbackend::WidgetOf(form)->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, row.type);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), row.onTop);
        EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), row.frameless);
    }
}

TEST(FormWindows, RecreatingTheWindowKeepsTheFormsState) {
    TForm form;
    form.SetCaption(u"Settings");
    form.SetBounds(10, 20, 200, 150);
    TSquare child(&form);
    child.SetParent(&form);
    child.SetBounds(5, 5, 30, 30);
    form.Show();
    Application().ProcessMessages();
    QWidget* before = qtbackend::WidgetOf(form);
    form.SetFormStyle(TFormStyle::fsStayOnTop);   // lives in the window's creation
    Application().ProcessMessages();
    QWidget* after = qtbackend::WidgetOf(form);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(before, after);
    EXPECT_EQ(after->windowTitle(), QStringLiteral("Settings"));
    EXPECT_TRUE(after->isVisible());
    QWidget* childWidget = qtbackend::WidgetOf(child);
    ASSERT_NE(childWidget, nullptr);
    EXPECT_EQ(childWidget->geometry(), QRect(5, 5, 30, 30));
    EXPECT_TRUE(childWidget->isVisible());
    form.Hide();
}

// A child hidden before its window exists stays hidden when the form is shown, and shows once
// made visible.
TEST(FormWindows, HiddenChildStaysHiddenWhenTheFormShows) {
    TForm form;
    form.SetBounds(10, 20, 200, 150);
    TSquare shown(&form), hidden(&form);
    for (TSquare* child : {&shown, &hidden}) {
        child->SetParent(&form);
        child->SetBounds(5, 5, 30, 30);
    }
    hidden.Hide();
    form.Show();
    Application().ProcessMessages();
    EXPECT_TRUE(qtbackend::WidgetOf(shown)->isVisible());
    EXPECT_FALSE(qtbackend::WidgetOf(hidden)->isVisible());
    hidden.Show();
    EXPECT_TRUE(qtbackend::WidgetOf(hidden)->isVisible());
    form.Hide();
}

TEST(FormWindows, ScreenCentringUsesTheDesktop) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(TPosition::poScreenCenter);
    form.Show();
    TRect desktop = Screen().DesktopRect();
    EXPECT_EQ(form.Left(), desktop.Left + (desktop.Width() - 200) / 2);
    EXPECT_EQ(form.Top(), desktop.Top + (desktop.Height() - 100) / 2);
    EXPECT_EQ(Screen().ActiveForm(), &form);
    form.Hide();
    EXPECT_EQ(Screen().ActiveForm(), nullptr);
}

TEST(ModalForms, ShowModalRunsUntilAResultAndCloseQueryMayRefuse) {
    TForm dialog;
    TTimer timer(&dialog);
    int step = 0;
    bool allowClose = false;
    dialog.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allowClose; };
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        ++step;
        if (step == 1) dialog.SetModalResult(mrOk);   // refused: the loop goes on
        if (step == 2) {
            allowClose = true;
            dialog.Close();                         // modal Close answers mrCancel
        }
    };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_EQ(step, 2);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    dialog.Show();
    EXPECT_THROW(dialog.ShowModal(), EInvalidOperation);
    dialog.Hide();
}

TEST(ModalForms, AClosedModalFormBlocksNoOtherWindow) {
    TForm main;
    main.Show();
    TForm dialog;
    TTimer timer(&dialog);
    bool blockedWhileOpen = false;
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        blockedWhileOpen = QGuiApplication::modalWindow() != nullptr;
        dialog.SetModalResult(mrOk);
    };
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_TRUE(blockedWhileOpen);
    // Qt keeps a window modal until it is hidden while modal; after the dialog, input reaches the
    // other windows again.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    main.Hide();
}

TEST(ModalForms, TheModalHookAnswersWithoutALoop) {
    TForm dialog;
    TCustomForm::ModalHook = [](TCustomForm&) { return mrYes; };
    EXPECT_EQ(dialog.ShowModal(), mrYes);
    TCustomForm::ModalHook = nullptr;
    EXPECT_FALSE(dialog.Visible());
}

TEST(Closing, OnCloseDecidesBetweenHideFreeAndNothing) {
    auto* form = new TForm();
    TCloseAction next = TCloseAction::caNone;
    bool destroyed = false;
    form->OnClose = [&](TObject*, TCloseAction& action) { action = next; };
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->Show();
    form->Close();
    EXPECT_TRUE(form->Visible());
    next = TCloseAction::caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());
    form->Show();
    next = TCloseAction::caFree;
    // The window manager's close button arrives as WM_CLOSE; the form is freed later, from the
    // queue, not inside the window's own event.
    qtbackend::WidgetOf(*form)->close();
    EXPECT_FALSE(destroyed);
    Application().ProcessMessages();
    EXPECT_TRUE(destroyed);
}

TEST(Menus, MenuSelectSetsTheLongHintAndClosingClearsIt) {
    TForm form;
    TMainMenu menu(&form);
    auto* file = new TMenuItem(&form);
    file->SetCaption(u"&File");
    auto* open = new TMenuItem(&form);
    open->SetCaption(u"&Open");
    open->SetHint(u"Open|Opens the file");
    file->Add(open);
    menu.Items()->Add(file);
    form.SetMenu(&menu);
    form.Perform(WM_MENUSELECT, open->Command(), 0);
    EXPECT_EQ(Application().Hint(), u"Opens the file");
    form.Perform(WM_MENUSELECT, uintptr_t(0x10) << 16, intptr_t(file->Handle()));
    EXPECT_EQ(Application().Hint(), u"");
    form.Perform(WM_MENUSELECT, open->Command(), 0);
    form.Perform(WM_MENUSELECT, uintptr_t(0xFFFF) << 16, 0);
    EXPECT_EQ(Application().Hint(), u"");
}

// The menu bar takes its height from the window: a control aligned to the client area (or to its
// bottom) ends where the window's client widget ends, not under the window's lower edge.
TEST(Menus, TheMenuBarTakesItsHeightFromTheClientArea) {
    TForm form;
    form.SetBounds(0, 0, 400, 300);
    auto* bottom = new TCustomControl(&form);
    bottom->SetParent(&form);
    bottom->SetHeight(20);
    bottom->SetAlign(TAlign::alBottom);
    auto* client = new TCustomControl(&form);
    client->SetParent(&form);
    client->SetAlign(TAlign::alClient);
    TMainMenu menu(&form);
    auto* file = new TMenuItem(&form);
    file->SetCaption(u"&File");
    menu.Items()->Add(file);
    form.SetMenu(&menu);
    form.Show();
    Application().ProcessMessages();
    QWidget* clientWidget = qtbackend::WidgetOf(*client)->parentWidget();
    ASSERT_NE(clientWidget, nullptr);
    EXPECT_GT(form.MenuHeight(), 0);
    EXPECT_EQ(form.ClientHeight(), form.Height() - form.MenuHeight());
    EXPECT_EQ(form.ClientHeight(), clientWidget->height());
    EXPECT_EQ(bottom->Top() + bottom->Height(), clientWidget->height());
    EXPECT_EQ(client->Height(), clientWidget->height() - 20);
    // Without the menu the client area is the whole window again.
    form.SetMenu(nullptr);
    Application().ProcessMessages();
    EXPECT_EQ(form.ClientHeight(), form.Height());
    EXPECT_EQ(bottom->Top() + bottom->Height(), form.Height());
    form.Hide();
}

TEST(Keys, AShortcutTypedIntoTheFormRunsItsMenuItemOnce) {
    TForm form;
    TMainMenu menu(&form);
    auto* save = new TMenuItem(&form);
    save->SetCaption(u"&Save");
    save->SetShortCut(TShortCut('S' | scCtrl));
    int saved = 0;
    save->OnClick = [&](TObject*) { ++saved; };
    menu.Items()->Add(save);
    form.SetMenu(&menu);
    std::vector<char16_t> typed;
    form.SetKeyPreview(true);
    form.OnKeyPress = [&](TObject*, char16_t& key) { typed.push_back(key); };
    TSquare box(&form);
    box.SetParent(&form);
    box.SetBounds(0, 0, 10, 10);
    form.Show();
    Application().ProcessMessages();

    QWidget* target = qtbackend::WidgetOf(box);
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    QCoreApplication::sendEvent(target, &ctrlS);
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(target, &plainA);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(typed, std::vector<char16_t>{u'a'});
    form.Hide();
}

TEST(ScreenCursors, RegisteredCursorsAreOwnedAndReplaced) {
    ICONINFO info{};
    TBitmap colour;
    colour.SetPixelFormat(TPixelFormat::pf24bit);
    colour.SetSize(8, 8);
    TBitmap mask;
    mask.SetMonochrome(true);
    mask.SetSize(8, 8);
    info.fIcon = false;
    info.hbmColor = colour.Handle();
    info.hbmMask = mask.Handle();
    HCURSOR first = CreateIconIndirect(&info);
    HCURSOR second = CreateIconIndirect(&info);
    ASSERT_NE(first, nullptr);
    Screen().SetCursors(2100, first);
    Screen().SetCursors(2100, second);   // frees the first
    EXPECT_EQ(Screen().Cursors(2100), second);
    EXPECT_EQ(Screen().Cursors(2101), nullptr);
    EXPECT_EQ(Screen().Cursors(crHandPoint), nullptr);
    Screen().SetCursors(2100, nullptr);
    EXPECT_EQ(Screen().Cursors(2100), nullptr);
}

}  // namespace

namespace {

TEST(EventSafety, AFormFreedByItsOwnButtonAndAThrowingMouseHandler) {
    auto* form = new TForm();
    auto* button = new TButton(form);
    button->SetParent(form);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    button->OnClick = [&](TObject*) { delete form; };
    form->Show();
    Application().ProcessMessages();
    QPointer<QWidget> widget = qtbackend::WidgetOf(*button);
    static_cast<QAbstractButton*>(widget.data())->click();   // ASan: nothing freed is touched
    EXPECT_TRUE(destroyed);
    Application().ProcessMessages();
    EXPECT_TRUE(widget.isNull());   // the widget went once the click was over

    // An exception from a handler reaches HandleException instead of passing through Qt.
    TForm other;
    TSquare box(&other);
    box.SetParent(&other);
    box.SetBounds(0, 0, 20, 20);
    box.OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw EConvertError("bad click"); };
    other.Show();
    Application().ProcessMessages();
    std::vector<std::string> reported;
    Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qtbackend::WidgetOf(box), &press);
    Application().OnException = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"bad click"});
    other.Hide();
}

}  // namespace

namespace {

TEST(Cursors, TheWindowShowsTheCursorOfWhatIsUnderTheMouse) {
    TForm form;
    form.SetCursor(crCross);
    THalf half(&form);
    half.SetParent(&form);
    half.SetBounds(0, 0, 20, 20);
    half.SetCursor(crHandPoint);
    form.Show();
    Application().ProcessMessages();
    // The form's client area is its one painted child widget.
    QWidget* client = nullptr;
    for (QObject* child : qtbackend::WidgetOf(form)->children())
        if (auto* painted = dynamic_cast<qtbackend::QtControlWidget*>(child)) client = painted;
    ASSERT_NE(client, nullptr);
    form.Perform(WM_MOUSEMOVE, 0, MakeLParam(60, 60));
    EXPECT_EQ(client->cursor().shape(), Qt::CrossCursor);
    form.Perform(WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    EXPECT_EQ(client->cursor().shape(), Qt::PointingHandCursor);
    form.Perform(WM_MOUSEMOVE, 0, MakeLParam(50, 50));
    EXPECT_EQ(client->cursor().shape(), Qt::CrossCursor);
    Application().SetTitle(u"Flickwright");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Flickwright"));
    form.Hide();
}

// The program's icon comes from an image file and marks its windows; a file that is no image
// leaves the icon they had.
TEST(ApplicationIcon, WindowsShowThePictureOfTheIconFile) {
    testsupport::TempDir dir;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("icon.png")), "PNG"));
    testsupport::WriteFileText(dir.File("not-a-picture.png"), "no picture");
    TForm form;
    form.Show();
    Application().ProcessMessages();
    ASSERT_TRUE(Application().SetIconFile(dir.File("icon.png")));
    EXPECT_EQ(Application().IconFile(), dir.File("icon.png"));
    const auto shownColour = [&] {
        return QColor(qtbackend::WidgetOf(form)->windowIcon().pixmap(16, 16).toImage().pixel(8, 8));
    };
    EXPECT_EQ(shownColour(), QColor(200, 30, 40));
    EXPECT_FALSE(Application().SetIconFile(dir.File("not-a-picture.png")));
    EXPECT_FALSE(Application().SetIconFile(dir.File("missing.png")));
    EXPECT_EQ(Application().IconFile(), dir.File("icon.png"));
    EXPECT_EQ(shownColour(), QColor(200, 30, 40));
    form.Hide();
}

// Chooses its cursor by the part under the mouse, as a splitter or a drag bar does.
class TSplitterBox : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<intptr_t> hits;

protected:
    intptr_t HitTest(int, int y) override { return y < 5 ? HTCAPTION : HTCLIENT; }
    bool SetCursorHook(intptr_t hitTest) override {
        hits.push_back(hitTest);
        if (hitTest != HTCAPTION) return false;
        SetMouseCursor(crSizeAll);
        return true;
    }
};

TEST(Cursors, AControlMaySetTheCursorByTheHitTest) {
    TForm form;
    TSplitterBox box(&form);
    box.SetParent(&form);
    box.SetBounds(0, 0, 50, 50);
    box.SetCursor(crIBeam);
    form.Show();
    Application().ProcessMessages();
    QWidget* widget = qtbackend::WidgetOf(box);
    box.Perform(WM_MOUSEMOVE, 0, MakeLParam(10, 2));
    EXPECT_EQ(widget->cursor().shape(), Qt::SizeAllCursor);
    box.Perform(WM_MOUSEMOVE, 0, MakeLParam(10, 20));
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    ASSERT_GE(box.hits.size(), 2u);
    EXPECT_EQ(box.hits[box.hits.size() - 2], HTCAPTION);
    EXPECT_EQ(box.hits.back(), HTCLIENT);
    SetMouseCursor(crCross);   // outside a handler: nothing
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    form.Hide();
}

}  // namespace

namespace {

TEST(FormWindows, ShowingAFormActivatesIt) {
    TForm first, second;
    std::vector<std::string> log;
    first.OnActivate = [&](TObject*) { log.push_back("first+"); };
    first.OnDeactivate = [&](TObject*) { log.push_back("first-"); };
    second.OnActivate = [&](TObject*) { log.push_back("second+"); };
    first.Show();
    Application().ProcessMessages();
    EXPECT_TRUE(first.Active());
    second.Show();
    Application().ProcessMessages();
    EXPECT_TRUE(second.Active());
    EXPECT_FALSE(first.Active());
    EXPECT_EQ(log, (std::vector<std::string>{"first+", "first-", "second+"}));
    EXPECT_EQ(Screen().ActiveForm(), &second);
    second.Hide();
    first.Hide();
}

// A form opened again is active again and its control has the keyboard focus again, as at its
// first opening: the offscreen window system keeps a hidden window as its focus window and would
// not report the activation.
TEST(FormWindows, AFormOpenedAgainIsActiveWithItsControlFocused) {
    TForm form;
    auto* button = new TButton(&form);
    button->SetParent(&form);
    for (int opening = 0; opening < 3; ++opening) {
        form.Show();
        Application().ProcessMessages();
        EXPECT_TRUE(form.Active()) << opening;
        EXPECT_EQ(form.ActiveControl(), button) << opening;
        EXPECT_TRUE(qtbackend::WidgetOf(*button)->hasFocus()) << opening;
        form.Hide();
        Application().ProcessMessages();
        EXPECT_FALSE(form.Active()) << opening;
    }
}

// A sizeable form's minimum size holds for the window too: the user cannot drag it smaller.
TEST(FormWindows, TheUserCannotMakeAFormSmallerThanItsConstraints) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    form.Show();
    Application().ProcessMessages();
    form.SetConstraints({250, 150, 0, 0});
    QWidget* window = qtbackend::WidgetOf(form);
    window->resize(100, 80);   // as the window manager does for a drag
    Application().ProcessMessages();
    EXPECT_EQ(window->size(), QSize(250, 150));
    EXPECT_EQ(form.Width(), 250);
    EXPECT_EQ(form.Height(), 150);
    form.Hide();
}

// A button that Tab reaches shows a frame, so a keyboard user sees where the focus is; one focused
// by a click or by the program shows no focus frame, only the default frame it takes over.
TEST(FormWindows, TabShowsTheFocusFrameThatAClickDoesNot) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* first = new TButton(&form);
    auto* second = new TButton(&form);
    for (TButton* button : {first, second}) {
        button->SetParent(&form);
        button->SetCaption(u"Button");
    }
    first->SetBounds(10, 10, 80, 26);
    second->SetBounds(100, 10, 80, 26);
    first->SetDefault(true);
    form.Show();
    Application().ProcessMessages();
    QWidget* widget = qtbackend::WidgetOf(*second);
    const QImage unfocused = widget->grab().toImage();
    const QImage framed = qtbackend::WidgetOf(*first)->grab().toImage();   // the default frame alone
    second->SetFocus();
    Application().ProcessMessages();
    ASSERT_TRUE(widget->hasFocus());
    EXPECT_EQ(widget->grab().toImage(), framed);

    first->SetFocus();
    Application().ProcessMessages();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(qtbackend::WidgetOf(*first), &tab);
    Application().ProcessMessages();
    ASSERT_TRUE(widget->hasFocus());
    EXPECT_NE(widget->grab().toImage(), unfocused);
    form.Hide();
}

}  // namespace

namespace {

TEST(FormWindows, AMaximisedFormTakesTheDesktop) {
    TForm form;
    form.SetBounds(10, 10, 200, 100);
    form.SetWindowState(TWindowState::wsMaximized);
    form.Show();
    Application().ProcessMessages();
    // The form learns the size the window system gave it (the desktop less its frame).
    QWidget* window = qtbackend::WidgetOf(form);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_GT(form.Width(), Screen().DesktopRect().Width() - 20);
    EXPECT_EQ(form.Width(), window->width());
    EXPECT_EQ(form.Height(), window->height());
    form.SetWindowState(TWindowState::wsNormal);
    Application().ProcessMessages();
    EXPECT_FALSE(qtbackend::WidgetOf(form)->isMaximized());
    form.Hide();
}

}  // namespace

namespace {

TEST(HitTests, WindowHitTestsComeInScreenCoordinates) {
    TForm form;   // no window yet: its client area starts at its position
    form.SetBounds(100, 50, 200, 100);
    TSplitterBox box(&form);
    box.SetParent(&form);
    box.SetBounds(10, 10, 50, 50);
    EXPECT_EQ(box.Perform(WM_NCHITTEST, 0, MakeLParam(113, 62)), HTCAPTION);
    EXPECT_EQ(box.Perform(WM_NCHITTEST, 0, MakeLParam(113, 80)), HTCLIENT);
    EXPECT_EQ(box.Perform(CM_HITTEST, 0, MakeLParam(3, 2)), HTCAPTION);
}

}  // namespace

namespace {

TEST(FormWindows, AFormWithoutAFocusedControlLosesTheFocusWithTheActivation) {
    TForm palette, other;
    std::vector<uint32_t> seen;
    TWndMethod previous = palette.WindowProc;   // replaced, as a control that watches its palette does
    palette.WindowProc = [&](TMessage& m) {
        if (m.Msg == WM_KILLFOCUS) seen.push_back(m.Msg);
        previous(m);
    };
    palette.Show();
    Application().ProcessMessages();
    other.Show();   // takes the activation away
    Application().ProcessMessages();
    EXPECT_EQ(seen, std::vector<uint32_t>{WM_KILLFOCUS});
    other.Hide();
    palette.Hide();
}

// The keys typed in an active form without a focused control (a colour palette of buttons that
// take no focus) are the form's own, as the window system delivers them to the window.
TEST(FormWindows, AFormWithoutAFocusedControlTakesTheKeysItself) {
    TForm palette;
    std::vector<uint16_t> keys;
    palette.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { keys.push_back(key); };
    palette.Show();
    Application().ProcessMessages();
    QWindow* window = qtbackend::WidgetOf(palette)->windowHandle();
    ASSERT_NE(window, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    Application().ProcessMessages();
    EXPECT_EQ(keys, std::vector<uint16_t>{VK_ESCAPE});
    palette.Hide();
}

// Records the scroll requests its window's scroll bars send.
class TScrolled : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<std::pair<uint32_t, int>> requests;

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL) {
            requests.emplace_back(uint32_t(message.WParam & 0xFFFF) | (message.Msg == WM_VSCROLL ? 0x100u : 0u),
                                  int(message.WParam >> 16));
            return;
        }
        TCustomControl::WndProc(message);
    }
};

TEST(ScrollBars, TakeTheirRoomFromTheClientAreaAndSendRequests) {
    TForm form;
    form.SetBounds(40, 40, 200, 150);
    auto* control = new TScrolled(&form);
    control->SetParent(&form);
    control->SetBounds(0, 0, 120, 100);
    form.Show();
    Application().ProcessMessages();
    EXPECT_EQ(control->ClientWidth(), 120);

    TScrollBarInfo info;
    info.Visible = true;
    info.Max = 65535;
    info.Page = 1000;
    info.Position = 500;
    control->SetScrollBar(SB_HORZ, info);
    EXPECT_EQ(control->ClientHeight(), 100 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(control->ClientWidth(), 120);
    EXPECT_EQ(control->PaintBackBuffer().Height(), control->ClientHeight());

    auto* handle = dynamic_cast<qtbackend::QtHandle*>(control->Handle());
    ASSERT_NE(handle, nullptr);
    QScrollBar* bar = handle->ScrollBarWidget(SB_HORZ);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(qtbackend::WidgetOf(*control)));
    EXPECT_EQ(bar->value(), 500);
    EXPECT_EQ(bar->maximum(), 65535 - 1000 + 1);
    EXPECT_EQ(bar->geometry().bottom(), 99);

    // A request goes to the control, and the bar stays where the control keeps it.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(control->requests, (std::vector<std::pair<uint32_t, int>>{{SB_LINEDOWN, 501}, {SB_PAGEUP, 0}, {SB_BOTTOM, 64536}}));
    EXPECT_EQ(bar->value(), 500);

    info.Visible = false;
    control->SetScrollBar(SB_HORZ, info);
    EXPECT_EQ(control->ClientHeight(), 100);
    EXPECT_FALSE(bar->isVisibleTo(qtbackend::WidgetOf(*control)));
    form.Hide();
}

}  // namespace
