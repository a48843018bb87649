// Back ends of the standard controls: native Qt widgets that show the state the controls keep
// and report what the user does through the controls' Widget... entry points.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "forms/Buttons.h"
#include "forms/Forms.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"

namespace qtbackend {

namespace {

// A native control's handle: shows the control's state on StateChanged, ignoring the signals
// that showing it raises.
template <typename NativeWidget>
class QtNativeHandle : public QtHandle {
public:
    // native_ is a QPointer, so it turns null if the widget is deleted before the handle;
    // StateChanged and the helpers check it.
    QtNativeHandle(TWinControl& control, NativeWidget* widget) : QtHandle(control, widget), native_(widget) {
        ForwardNativeEvents(widget, control);
    }
    // The widget's signals stop reaching this handle before the handle goes: hiding the widget
    // moves the focus, and an edit that loses it reports its selection.
    ~QtNativeHandle() override {
        // Each signal handler in this file is connected with the widget itself as its context
        // object. Disconnecting everything from native_ to native_ therefore removes them all.
        if (native_) QObject::disconnect(native_, nullptr, native_, nullptr);
    }
    void StateChanged() override {
        if (!native_) return;
        // applying_ stays set across the font and Apply. Signals raised by setting text,
        // selection, items or check state are then not reported as user actions.
        applying_ = true;
        ApplyFont(native_, control_);
        Apply();
        applying_ = false;
    }
    // The new text is shown through a full StateChanged, which reads the caption from the control
    // rather than using the argument.
    void SetText(const WideString&) override { StateChanged(); }

protected:
    // Copies the control's state into the widget. It is only called with native_ non-null and
    // applying_ set.
    virtual void Apply() = 0;
    bool applying_ = false;
    QPointer<NativeWidget> native_;
};

// Turns the clipboard keys of an edit into WM_CUT, WM_COPY and WM_PASTE for its control.
class ClipboardKeys : public QObject {
public:
    // Created as a child of the edit widget, so it is deleted with it.
    ClipboardKeys(QObject* parent, TWinControl& control) : QObject(parent), control_(control) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        uint32_t msg = key->matches(QKeySequence::Paste) ? WM_PASTE
                       : key->matches(QKeySequence::Cut) ? WM_CUT
                       : key->matches(QKeySequence::Copy) ? WM_COPY
                                                          : 0;
        if (msg == 0) return false;
        // On the override, the event is accepted so that no window shortcut takes the key, and the
        // key then arrives as a KeyPress. There it becomes the message, and returning true keeps
        // the edit from running its own clipboard action.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();   // the key is the edit's, not a window shortcut's
            return false;
        }
        InSignal(&control_, [&] { control_.Perform(msg); });
        return true;
    }

private:
    TWinControl& control_;
};

class QtEditHandle : public QtNativeHandle<QLineEdit> {
public:
    QtEditHandle(TCustomEdit& edit, QWidget* parent) : QtNativeHandle(edit, new QLineEdit(parent)), edit_(edit) {
        StateChanged();
        // textEdited is raised only by the user's typing, not by setText in Apply.
        QObject::connect(native_, &QLineEdit::textEdited, native_, [this](const QString& text) {
            if (!applying_) InSignal(&edit_, [&] { edit_.WidgetTextChanged(FromQString(text)); });
        });
        QObject::connect(native_, &QLineEdit::selectionChanged, native_, [this] { ReportSelection(); });
        // Clipboard keys go through the control's messages; the widget's own menu would not.
        native_->setContextMenuPolicy(Qt::NoContextMenu);
        native_->installEventFilter(new ClipboardKeys(native_, edit));
        // Cursor moves are reported as well, because moving the caret with nothing selected
        // changes the start without any selectionChanged.
        QObject::connect(native_, &QLineEdit::cursorPositionChanged, native_, [this](int, int) { ReportSelection(); });
    }

    // Carries out a clipboard message on the widget. WM_CLEAR deletes the selection, and other
    // messages are ignored.
    void ClipboardCommand(uint32_t msg) override {
        if (!native_) return;
        switch (msg) {
        case WM_CUT: native_->cut(); break;
        case WM_COPY: native_->copy(); break;
        case WM_PASTE: native_->paste(); break;
        case WM_CLEAR: native_->del(); break;
        default: break;
        }
    }

protected:
    void Apply() override {
        QLineEdit& line = *native_;
        QString text = ToQString(edit_.Caption());
        // The text is set only when it differs, since setText also clears the edit's undo history.
        if (line.text() != text) line.setText(text);
        line.setReadOnly(edit_.ReadOnly());
        line.setEchoMode(edit_.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
        // A MaxLength of 0 or less becomes 32767.
        line.setMaxLength(edit_.MaxLength() > 0 ? edit_.MaxLength() : 32767);
        // With no selection, the cursor goes to SelStart.
        if (edit_.SelLength() > 0) line.setSelection(edit_.SelStart(), edit_.SelLength());
        else line.setCursorPosition(edit_.SelStart());
    }

private:
    void ReportSelection() {
        if (applying_ || !native_) return;
        // With no selection, the start is the cursor position and the length is 0. The length
        // counts QString units.
        int start = native_->hasSelectedText() ? native_->selectionStart() : native_->cursorPosition();
        int length = native_->hasSelectedText() ? int(native_->selectedText().size()) : 0;
        edit_.WidgetSelectionChanged(start, length);
    }
    TCustomEdit& edit_;
};

class QtComboHandle : public QtNativeHandle<QComboBox> {
public:
    QtComboHandle(TCustomComboBox& combo, QWidget* parent) : QtNativeHandle(combo, new QComboBox(parent)), combo_(combo) {
        // A csDropDownList box is not editable. NoInsert keeps Enter from adding the typed text as
        // an item, so the items stay the control's.
        native_->setEditable(combo.Style() != TComboBoxStyle::csDropDownList);
        native_->setInsertPolicy(QComboBox::NoInsert);
        StateChanged();
        // activated is raised only by the user's choice, not by setCurrentIndex.
        QObject::connect(native_, &QComboBox::activated, native_, [this](int index) {
            if (!applying_) InSignal(&combo_, [&] { combo_.WidgetItemSelected(index); });
        });
        // Whether the box is editable is fixed here at creation; the text and selection signals
        // exist only for an editable box.
        if (native_->isEditable()) {
            QObject::connect(native_, &QComboBox::editTextChanged, native_, [this](const QString& text) {
                if (!applying_) InSignal(&combo_, [&] { combo_.WidgetTextChanged(FromQString(text)); });
            });
            QLineEdit* line = native_->lineEdit();
            QObject::connect(line, &QLineEdit::selectionChanged, native_, [this] { ReportSelection(); });
            QObject::connect(line, &QLineEdit::cursorPositionChanged, native_, [this](int, int) { ReportSelection(); });
        }
    }

protected:
    void Apply() override {
        QComboBox& box = *native_;
        QStringList items;
        for (int i = 0; i < combo_.Items().Count(); ++i) items << QString::fromStdString(combo_.Items().Strings(i));
        // The box is cleared and refilled only when the count or some text differs, so an Apply
        // with unchanged items leaves them untouched.
        bool same = box.count() == items.size();
        for (int i = 0; same && i < box.count(); ++i) same = box.itemText(i) == items[i];
        if (!same) {
            box.clear();
            box.addItems(items);
        }
        box.setMaxVisibleItems(combo_.DropDownCount());
        // An ItemIndex of -1 leaves no current item.
        box.setCurrentIndex(combo_.ItemIndex());
        if (box.isEditable()) {
            QString text = ToQString(combo_.Caption());
            if (box.currentText() != text) box.setEditText(text);
            if (QLineEdit* line = box.lineEdit()) {
                line->setMaxLength(combo_.MaxLength() > 0 ? combo_.MaxLength() : 32767);
                if (combo_.SelLength() > 0) line->setSelection(combo_.SelStart(), combo_.SelLength());
                else line->setCursorPosition(combo_.SelStart());
            }
        }
    }

private:
    void ReportSelection() {
        QLineEdit* line = native_ ? native_->lineEdit() : nullptr;
        // A box that is not editable has no line edit, so it reports no selection.
        if (applying_ || !line) return;
        int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        int length = line->hasSelectedText() ? int(line->selectedText().size()) : 0;
        combo_.WidgetSelectionChanged(start, length);
    }
    TCustomComboBox& combo_;
};

class QtPushButtonHandle : public QtNativeHandle<QPushButton> {
public:
    QtPushButtonHandle(TButton& button, QWidget* parent) : QtNativeHandle(button, new QPushButton(parent)), button_(button) {
        StateChanged();
        QObject::connect(native_, &QPushButton::clicked, native_, [this] {
            if (!applying_) InSignal(&button_, [&] { button_.WidgetClicked(); });
        });
    }

protected:
    void Apply() override {
        native_->setText(ToQString(button_.Caption()));
        // TakesEnter makes this Qt's default button.
        native_->setDefault(button_.TakesEnter());
        // A TBitBtn also shows its glyph; an empty glyph clears the icon. Right-to-left direction
        // puts the glyph to the right of the text.
        if (auto* bitBtn = dynamic_cast<TBitBtn*>(&button_)) {
            QImage glyph = ToQImage(bitBtn->GlyphImage());
            native_->setIcon(glyph.isNull() ? QIcon() : QIcon(QPixmap::fromImage(glyph)));
            native_->setIconSize(glyph.size());
            native_->setLayoutDirection(bitBtn->Layout() == TButtonLayout::blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }

private:
    TButton& button_;
};

class QtCheckBoxHandle : public QtNativeHandle<QCheckBox> {
public:
    QtCheckBoxHandle(TCustomCheckBox& box, QWidget* parent) : QtNativeHandle(box, new QCheckBox(parent)), box_(box) {
        StateChanged();
        QObject::connect(native_, &QCheckBox::clicked, native_, [this] {
            if (applying_) return;
            InSignal(&box_, [&] { box_.WidgetClicked(); });
            // After the click is reported, the widget is set back to the control's state, since
            // the control decides the new state and Qt's own toggle may differ.
            StateChanged();
        });
    }

protected:
    void Apply() override {
        native_->setText(ToQString(box_.Caption()));
        native_->setTristate(box_.AllowGrayed());
        native_->setCheckState(box_.State() == TCheckBoxState::cbChecked   ? Qt::Checked
                               : box_.State() == TCheckBoxState::cbGrayed ? Qt::PartiallyChecked
                                                                          : Qt::Unchecked);
        // taLeftJustify puts the text to the left of the box by laying the widget out right to
        // left.
        native_->setLayoutDirection(box_.Alignment() == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    }

private:
    TCustomCheckBox& box_;
};

class QtRadioHandle : public QtNativeHandle<QRadioButton> {
public:
    QtRadioHandle(TRadioButton& radio, QWidget* parent) : QtNativeHandle(radio, new QRadioButton(parent)), radio_(radio) {
        // The control unchecks its siblings itself.
        native_->setAutoExclusive(false);
        StateChanged();
        QObject::connect(native_, &QRadioButton::clicked, native_, [this] {
            if (applying_) return;
            InSignal(&radio_, [&] { radio_.WidgetClicked(); });
            // The widget is set back from the control, which decides whether the button ends up
            // checked.
            StateChanged();
        });
    }

protected:
    void Apply() override {
        native_->setText(ToQString(radio_.Caption()));
        native_->setChecked(radio_.Checked());
        native_->setLayoutDirection(radio_.Alignment() == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    }

private:
    TRadioButton& radio_;
};

// Registers a factory for the class name. A control that is not a Control gets no handle.
template <typename Control, typename Handle>
void RegisterNative(const std::string& winClassName) {
    RegisterFamily(winClassName, [](TWinControl& control, const TCreateParams&, QWidget* parent) -> std::unique_ptr<QtHandle> {
        auto* typed = dynamic_cast<Control*>(&control);
        if (!typed) return nullptr;
        return std::make_unique<Handle>(*typed, parent);
    });
}

}  // namespace

// Registers each standard control's class name, then the list view family.
void RegisterStandardControls() {
    RegisterNative<TCustomEdit, QtEditHandle>("EDIT");
    RegisterNative<TCustomComboBox, QtComboHandle>("COMBOBOX");
    RegisterNative<TButton, QtPushButtonHandle>("BUTTON");
    RegisterNative<TCustomCheckBox, QtCheckBoxHandle>("CHECKBOX");
    RegisterNative<TRadioButton, QtRadioHandle>("RADIOBUTTON");
    RegisterListViewFamily();
}

}  // namespace qtbackend
