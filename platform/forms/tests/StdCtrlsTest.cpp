// Standard controls: what the user does in the native widgets reaches the controls, and what the
// program sets shows in the widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include "FormsTestSupport.h"
#include "forms/ExtCtrls.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"

namespace {

void Type(QWidget* widget, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

// A shown form the controls of a test live on.
struct Shown {
    TForm form;
    Shown() {
        form.SetBounds(0, 0, 300, 200);
        form.Show();
    }
    ~Shown() { form.Hide(); }
    template <typename T>
    T* Add(int left, int top) {
        auto* control = new T(&form);
        control->SetParent(&form);
        control->SetLeft(left);
        control->SetTop(top);
        return control;
    }
};

TEST(Edits, TypingChangesTheTextAndTheProgramsTextShows) {
    Shown shown;
    auto* edit = shown.Add<TEdit>(10, 10);
    std::vector<WideString> changes;
    edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
    edit->SetText(u"ab");
    auto* line = qobject_cast<QLineEdit*>(qtbackend::WidgetOf(*edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("ab"));

    line->setCursorPosition(2);
    Type(line, Qt::Key_C, QStringLiteral("c"));
    Type(line, Qt::Key_unknown, QString(QChar(0x4E2D)));   // a character beyond Latin-1
    EXPECT_EQ(edit->Text(), u"abc\u4E2D");
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(changes, (std::vector<WideString>{u"ab", u"abc", u"abc\u4E2D"}));
    EXPECT_EQ(edit->SelStart(), 4);

    // OnKeyPress may eat a character before the widget sees it.
    edit->OnKeyPress = [](TObject*, char16_t& key) { if (key == u'x') key = 0; };
    Type(line, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(edit->Text(), u"abc\u4E2D");
}

// An edit freed while it has the focus and a selection: the focus moves on as its window goes, and
// nothing reaches the half-freed control (the sanitizers would tell).
TEST(Edits, AFocusedEditCanBeFreed) {
    Shown shown;
    auto* first = shown.Add<TEdit>(10, 10);
    auto* second = shown.Add<TEdit>(10, 40);
    first->SetText(u"text");
    first->SetFocus();
    first->SelectAll();
    Application().ProcessMessages();
    ASSERT_TRUE(qtbackend::WidgetOf(*first)->hasFocus());
    delete first;
    Application().ProcessMessages();
    EXPECT_EQ(second->Text(), u"");
}

TEST(Edits, SettingsAndSelectionReachTheWidget) {
    Shown shown;
    auto* edit = shown.Add<TEdit>(10, 10);
    edit->SetText(u"password");
    edit->SetReadOnly(true);
    edit->SetPasswordChar(u'*');
    edit->SetMaxLength(12);
    edit->SetSelStart(2);
    edit->SetSelLength(3);
    auto* line = qobject_cast<QLineEdit*>(qtbackend::WidgetOf(*edit));
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    EXPECT_EQ(line->maxLength(), 12);
    EXPECT_EQ(line->selectedText(), QStringLiteral("ssw"));
    EXPECT_EQ(edit->SelText(), u"ssw");
    edit->SetSelText(u"--");
    EXPECT_EQ(edit->Text(), u"pa--ord");
    EXPECT_EQ(edit->SelStart(), 4);
    EXPECT_EQ(line->text(), QStringLiteral("pa--ord"));
    edit->SetCharCase(TEditCharCase::ecUpperCase);
    EXPECT_EQ(edit->Text(), u"PA--ORD");
    // Entering an auto-select edit selects its text.
    shown.form.SetActiveControl(edit);
    EXPECT_EQ(edit->SelLength(), 7);
}

TEST(ComboBoxes, ItemsSelectionAndTypingStayInStep) {
    Shown shown;
    auto* combo = shown.Add<TComboBox>(10, 10);
    for (const char* item : {"GIF", "PNG", "JPEG"}) combo->Items().Add(item);
    combo->SetItemIndex(1);
    auto* box = qobject_cast<QComboBox*>(qtbackend::WidgetOf(*combo));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), QStringLiteral("PNG"));

    // Items inserted or removed before the selection keep it on its item.
    combo->Items().Insert(0, "BMP");
    EXPECT_EQ(combo->ItemIndex(), 2);
    combo->Items().Delete(0);
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->Items().Delete(1);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(box->count(), 2);

    int selects = 0, changes = 0;
    combo->OnSelect = [&](TObject*) { ++selects; };
    combo->OnChange = [&](TObject*) { ++changes; };
    emit box->activated(1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), u"JPEG");
    EXPECT_EQ(selects, 1);
    box->setEditText(QStringLiteral("GI"));
    EXPECT_EQ(combo->Text(), u"GI");
    EXPECT_EQ(combo->ItemIndex(), -1);
    box->setEditText(QStringLiteral("GIF"));
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(changes, 3);
}

// A key handler that completes the typed text, as an auto-completing combo box does: the
// selection it sets reaches the edit part, so the next key replaces the completed rest instead of
// being appended to it.
TEST(ComboBoxes, TheSelectionReachesTheEditPartAndTypingReplacesIt) {
    Shown shown;
    auto* combo = shown.Add<TComboBox>(10, 10);
    for (const char* item : {"_blank", "_self"}) combo->Items().Add(item);
    auto* box = qobject_cast<QComboBox*>(qtbackend::WidgetOf(*combo));
    ASSERT_NE(box, nullptr);
    QLineEdit* line = box->lineEdit();
    ASSERT_NE(line, nullptr);
    combo->OnKeyPress = [combo](TObject*, char16_t& key) {
        if (key != u's' || combo->Text() != u"_") return;
        combo->SetText(u"_self");
        combo->SetSelStart(2);
        combo->SetSelLength(3);
        key = 0;
    };
    Type(box, Qt::Key_Underscore, QStringLiteral("_"));
    Type(box, Qt::Key_S, QStringLiteral("s"));
    EXPECT_EQ(line->text(), QStringLiteral("_self"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("elf"));
    EXPECT_EQ(combo->SelText(), u"elf");
    Type(box, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(combo->Text(), u"_sx");
    EXPECT_EQ(combo->SelStart(), 3);
    EXPECT_EQ(combo->SelLength(), 0);

    // The user's own selection comes back to the control.
    line->setSelection(0, 2);
    EXPECT_EQ(combo->SelStart(), 0);
    EXPECT_EQ(combo->SelText(), u"_s");
}

TEST(ComboBoxes, AListOnlyBoxTakesOnlyItemTexts) {
    TComboBox combo;
    combo.SetStyle(TComboBoxStyle::csDropDownList);
    combo.Items().Add("Fast");
    combo.Items().Add("Best");
    combo.SetText(u"Best");
    EXPECT_EQ(combo.ItemIndex(), 1);
    combo.SetText(u"Other");
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), u"");
    combo.SetItemIndex(5);   // out of range: ignored
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(Buttons, ClicksModalResultsAndTheDefaultAndCancelKeys) {
    Shown shown;
    auto* ok = shown.Add<TButton>(10, 10);
    ok->SetCaption(u"&OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = shown.Add<TButton>(100, 10);
    cancel->SetCaption(u"Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    auto* edit = shown.Add<TEdit>(10, 50);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };

    qobject_cast<QPushButton*>(qtbackend::WidgetOf(*ok))->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shown.form.ModalResult(), mrOk);
    EXPECT_TRUE(qobject_cast<QPushButton*>(qtbackend::WidgetOf(*ok))->isDefault());

    shown.form.SetModalResult(mrNone);
    QWidget* line = qtbackend::WidgetOf(*edit);
    Type(line, Qt::Key_Escape, QString());
    EXPECT_EQ(shown.form.ModalResult(), mrCancel);
    Type(line, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(shown.form.ModalResult(), mrOk);
    EXPECT_EQ(clicks, 2);
    // Alt+O: the caption's hot key.
    shown.form.Perform(WM_SYSCHAR, u'o', 0);
    EXPECT_EQ(clicks, 3);

    // Enter on a focused button presses that button, not the default one; Esc still cancels.
    int cancelClicks = 0;
    cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    shown.form.SetModalResult(mrNone);
    cancel->SetFocus();
    Type(qtbackend::WidgetOf(*cancel), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(shown.form.ModalResult(), mrCancel);
    shown.form.SetModalResult(mrNone);
    ok->SetFocus();
    Type(qtbackend::WidgetOf(*ok), Qt::Key_Escape, QString());
    EXPECT_EQ(shown.form.ModalResult(), mrCancel);
    EXPECT_EQ(clicks, 3);
}

// The default frame is drawn on the button Enter presses: it moves to a button that takes the
// focus and comes back to the default button when the focus goes to a control that is no button.
TEST(Buttons, TheDefaultFrameFollowsTheFocusedButton) {
    Shown shown;
    auto* framed = shown.Add<TButton>(10, 10);
    auto* other = shown.Add<TButton>(100, 10);
    for (TButton* button : {framed, other}) button->SetCaption(u"Button");
    framed->SetDefault(true);
    auto* edit = shown.Add<TEdit>(10, 50);
    auto look = [](TButton* button) {
        Application().ProcessMessages();
        return qtbackend::WidgetOf(*button)->grab().toImage();
    };

    edit->SetFocus();
    const QImage withFrame = look(framed);
    const QImage withoutFrame = look(other);
    ASSERT_NE(withFrame, withoutFrame);

    other->SetFocus();
    EXPECT_EQ(look(framed), withoutFrame);
    EXPECT_EQ(look(other), withFrame);

    edit->SetFocus();
    EXPECT_EQ(look(framed), withFrame);
    EXPECT_EQ(look(other), withoutFrame);

    // The default button itself focused keeps its frame; the focus leaving the form for no
    // control gives the frame back to it too.
    framed->SetFocus();
    EXPECT_EQ(look(framed), withFrame);
    other->SetFocus();
    shown.form.SetActiveControl(nullptr);
    EXPECT_EQ(look(framed), withFrame);
    EXPECT_EQ(look(other), withoutFrame);

    // A default button put back on the form while another button has the focus gets the frame
    // when the focus leaves that button.
    framed->SetDefault(false);
    framed->SetParent(nullptr);
    other->SetFocus();
    framed->SetDefault(true);
    framed->SetParent(&shown.form);
    EXPECT_EQ(look(framed), withoutFrame);
    edit->SetFocus();
    EXPECT_EQ(look(framed), withFrame);
    EXPECT_EQ(look(other), withoutFrame);
}

TEST(CheckBoxes, ClicksCycleThroughTheStatesTheBoxAllows) {
    Shown shown;
    auto* check = shown.Add<TCheckBox>(10, 10);
    check->SetCaption(u"&Loop");
    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    auto* box = qobject_cast<QCheckBox*>(qtbackend::WidgetOf(*check));
    box->click();
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(box->checkState(), Qt::Checked);
    check->SetAllowGrayed(true);
    box->click();
    EXPECT_EQ(check->State(), TCheckBoxState::cbUnchecked);
    box->click();
    EXPECT_EQ(check->State(), TCheckBoxState::cbGrayed);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    check->SetChecked(false);   // the program's changes click too
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(clicks, 4);
}

TEST(RadioButtons, OneOfAParentIsChecked) {
    Shown shown;
    auto* a = shown.Add<TRadioButton>(10, 10);
    auto* b = shown.Add<TRadioButton>(10, 30);
    a->SetCaption(u"&Frames");
    b->SetCaption(u"&Series");
    a->SetChecked(true);
    qobject_cast<QRadioButton*>(qtbackend::WidgetOf(*b))->click();
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(qtbackend::WidgetOf(*a))->isChecked());
    // Clicking the checked one keeps it checked.
    qobject_cast<QRadioButton*>(qtbackend::WidgetOf(*b))->click();
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(qtbackend::WidgetOf(*b))->isChecked());
    shown.form.Perform(WM_SYSCHAR, u'F', 0);
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(shown.form.ActiveControl(), a);
}

TEST(Labels, TheHotKeyFocusesTheLabelsControl) {
    Shown shown;
    auto* label = shown.Add<TLabel>(10, 10);
    auto* edit = shown.Add<TEdit>(60, 10);
    label->SetCaption(u"&Name:");
    label->SetFocusControl(edit);
    int entered = 0;
    edit->OnEnter = [&](TObject*) { ++entered; };
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'n', 0), 1);
    EXPECT_EQ(shown.form.ActiveControl(), edit);
    EXPECT_EQ(entered, 1);
    label->SetShowAccelChar(false);
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'n', 0), 0);
}

// A control freed inside an event leaves its widget to be deleted later; events the widget
// still gets meanwhile (the pointer leaving it as a modal window opens) reach no control.
TEST(Buttons, AWidgetAwaitingDeletionPassesNoEventsToItsFreedControl) {
    Shown shown;
    auto* button = shown.Add<TButton>(10, 10);
    QPointer<QWidget> widget = qtbackend::WidgetOf(*button);
    ASSERT_TRUE(widget);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        delete button;
        ASSERT_TRUE(widget) << "deleted at once, not inside an event";
        for (QEvent::Type type : {QEvent::Enter, QEvent::Leave, QEvent::FocusIn}) {
            QEvent event(type);
            QCoreApplication::sendEvent(widget, &event);
        }
        ran = true;
    });
    for (int i = 0; i < 50 && !ran; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(TabOrder, TabMovesTheFocusThroughControlsThatCanTakeIt) {
    Shown shown;
    auto* first = shown.Add<TEdit>(10, 10);
    auto* hidden = shown.Add<TEdit>(10, 40);
    auto* second = shown.Add<TButton>(10, 70);
    hidden->SetVisible(false);
    shown.form.SetActiveControl(first);
    first->Perform(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(shown.form.ActiveControl(), second);
    first->Perform(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(shown.form.ActiveControl(), first);
    first->Perform(WM_KEYDOWN, VK_TAB, intptr_t(ssShift) << 24);
    EXPECT_EQ(shown.form.ActiveControl(), second);
}

// The radio buttons of one parent are one Tab stop, at the checked one (the first while none is
// checked); the arrow keys, pressed in the native widget, move the focus and the check through
// the group and around its end, passing over a disabled button, and leave other groups alone.
TEST(TabOrder, RadioButtonsOfAParentAreOneStopAndTheArrowsMoveInIt) {
    Shown shown;
    auto* edit = shown.Add<TEdit>(10, 10);
    TRadioButton* group[3];
    for (int i = 0; i < 3; ++i) group[i] = shown.Add<TRadioButton>(10, 40 + 20 * i);
    auto* panel = shown.Add<TPanel>(150, 40);
    auto* other = new TRadioButton(&shown.form);
    other->SetParent(panel);
    other->SetChecked(true);
    auto* button = shown.Add<TButton>(10, 120);
    int clicks = 0;
    for (TRadioButton* radio : group) radio->OnClick = [&](TObject*) { ++clicks; };
    const auto tab = [&](bool forward) {
        TWinControl* from = shown.form.ActiveControl();
        from->Perform(WM_KEYDOWN, VK_TAB, forward ? 0 : intptr_t(ssShift) << 24);
        return shown.form.ActiveControl();
    };
    shown.form.SetActiveControl(edit);
    EXPECT_EQ(tab(true), group[0]);   // none checked: the first
    EXPECT_EQ(tab(true), other);
    EXPECT_EQ(tab(true), button);
    group[2]->SetChecked(true);
    clicks = 0;
    shown.form.SetActiveControl(edit);
    EXPECT_EQ(tab(true), group[2]);
    EXPECT_EQ(tab(false), edit);
    EXPECT_EQ(tab(false), button);
    EXPECT_EQ(tab(false), other);
    EXPECT_EQ(tab(false), group[2]);

    group[1]->SetEnabled(false);
    const struct {
        Qt::Key key;
        int focused;
    } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Right, 2}, {Qt::Key_Up, 0}, {Qt::Key_Left, 2}};
    for (const auto& step : steps) {
        Type(qtbackend::WidgetOf(*shown.form.ActiveControl()), step.key, QString());
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.form.ActiveControl(), group[step.focused]) << step.key;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(group[i]->Checked(), i == step.focused) << step.key;
    }
    EXPECT_EQ(clicks, 4);
    EXPECT_TRUE(other->Checked());
}

}  // namespace

namespace {

// An edit that refuses pastes, as a numbers-only edit does.
class TNoPasteEdit : public TEdit {
public:
    using TEdit::TEdit;
    int refused = 0;

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_PASTE) {
            ++refused;
            return;
        }
        TEdit::WndProc(message);
    }
};

TEST(Edits, ClipboardKeysAndCommandsGoThroughTheControlsMessages) {
    Shown shown;
    auto* source = shown.Add<TEdit>(10, 10);
    auto* target = shown.Add<TNoPasteEdit>(10, 40);
    auto* plain = shown.Add<TEdit>(10, 70);
    source->SetText(u"clip me");
    source->SelectAll();
    source->CopyToClipboard();
    QWidget* targetLine = qtbackend::WidgetOf(*target);
    Type(targetLine, Qt::Key_V, QString(), Qt::ControlModifier);
    target->PasteFromClipboard();
    EXPECT_EQ(target->refused, 2);
    EXPECT_EQ(target->Text(), u"");
    Type(qtbackend::WidgetOf(*plain), Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(plain->Text(), u"clip me");
    source->SetReadOnly(true);
    source->CutToClipboard();   // read-only: nothing cut
    EXPECT_EQ(source->Text(), u"clip me");
}

}  // namespace

namespace {

TEST(GroupBoxes, TheHotKeyFocusesTheFirstControlInside) {
    Shown shown;
    auto* group = shown.Add<TGroupBox>(10, 10);
    group->SetCaption(u"&Output");
    auto* edit = new TEdit(&shown.form);
    edit->SetParent(group);
    edit->SetBounds(10, 20, 100, 21);
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'o', 0), 1);
    EXPECT_EQ(shown.form.ActiveControl(), edit);
}

}  // namespace

namespace {

// The darkest grey level of a widget's picture: its text, on the light faces these controls have.
int DarkestLevel(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A disabled edit, check box or button greys its text, as the desktop's controls do, whatever
// colour its font has: a disabled URL edit must not read as one that takes the text.
TEST(DisabledControls, GreyTheirText) {
    Shown shown;
    auto* edit = shown.Add<TEdit>(10, 10);
    edit->SetText(u"MMMM");
    auto* box = shown.Add<TCheckBox>(10, 40);
    auto* button = shown.Add<TButton>(10, 70);
    for (TControl* control : std::initializer_list<TControl*>{box, button}) control->SetCaption(u"MMMM");
    for (TWinControl* control : std::initializer_list<TWinControl*>{edit, box, button}) {
        control->Font().SetColor(clBlack);
        QWidget* widget = qtbackend::WidgetOf(*control);
        const int enabled = DarkestLevel(widget);
        control->SetEnabled(false);
        EXPECT_GT(DarkestLevel(widget), enabled + 40) << control->ClassName();
    }
}

}  // namespace
