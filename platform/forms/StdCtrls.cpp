/*
 * Implements the standard controls: edit box, combo box and its item list, label, push button,
 * check box, radio button and group box. Each windowed control keeps its state (text, selection,
 * item index, checked state) in its own fields and, once a native handle exists, pushes the whole
 * state to the widget through Handle()->StateChanged(). The widget reports user changes back
 * through the Widget* methods, which update the fields without pushing them back again. The combo
 * box's item list reports every change to its owner through ItemsChanged, so the selected item
 * index follows inserts, deletes and reorders. Hot keys arrive through DialogChar, which uses
 * IsAccel to match the key against the caption's marked character.
 */
#include "forms/StdCtrls.h"

#include <algorithm>

#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/WidgetSet.h"

namespace {

// Matches without regard to case by upper-casing both one-character strings. A caption for which
// GetHotkey yields 0 matches no key.
bool IsAccel(char16_t key, const WideString& caption) {
    char16_t hot = GetHotkey(caption);
    return hot != 0 && WideUpperCase(WideString(1, hot)) == WideUpperCase(WideString(1, key));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "EDIT";
}

// Before a handle is allocated, setters only change the fields and nothing is pushed to a widget.
void TCustomEdit::StateChanged() {
    if (HandleAllocated()) Handle()->StateChanged();
}

void TCustomEdit::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    readOnly_ = value;
    StateChanged();
}

void TCustomEdit::SetPasswordChar(char16_t value) {
    if (value == passwordChar_) return;
    passwordChar_ = value;
    StateChanged();
}

void TCustomEdit::SetMaxLength(int value) {
    // A negative length is stored as 0.
    maxLength_ = std::max(value, 0);
    StateChanged();
}

// SetText runs every new text through this, so the stored caption always follows charCase_.
WideString TCustomEdit::ApplyCase(const WideString& text) const {
    switch (charCase_) {
    case TEditCharCase::ecUpperCase: return WideUpperCase(text);
    case TEditCharCase::ecLowerCase: return WideLowerCase(text);
    default: return text;
    }
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
    if (value == charCase_) return;
    charCase_ = value;
    // Setting the current caption again converts it to the new case. If it is already in that
    // case, SetText returns early and the selection is kept.
    SetText(Caption());
}

void TCustomEdit::SetText(const WideString& value) {
    WideString text = ApplyCase(value);
    // The comparison happens after case conversion. In an upper-case edit whose caption is "ABC",
    // setting "abc" changes nothing, keeps the selection and sends no update.
    if (text == Caption()) return;
    // A new text puts the caret at its start with nothing selected, as the native edit does.
    selStart_ = 0;
    selLength_ = 0;
    TWinControl::SetText(text);
    StateChanged();
}

void TCustomEdit::SetSelStart(int value) {
    // Clamped to [0, text length]: with the caption "hello", SetSelStart(9) gives 5. The length is
    // reset so an old selection cannot reach past the end.
    selStart_ = std::clamp(value, 0, int(Caption().size()));
    selLength_ = 0;
    StateChanged();
}

void TCustomEdit::SetSelLength(int value) {
    // The upper bound is the number of characters after the start. With a 5-character caption and
    // start 3, SetSelLength(10) gives 2.
    selLength_ = std::clamp(value, 0, int(Caption().size()) - selStart_);
    StateChanged();
}

WideString TCustomEdit::SelText() const {
    WideString text = Caption();
    // The start is clamped so substr cannot throw, and substr itself cuts the length short at the
    // end of the text.
    size_t start = std::min(size_t(selStart_), text.size());
    return text.substr(start, size_t(selLength_));
}

void TCustomEdit::SetSelText(const WideString& value) {
    WideString text = Caption();
    size_t start = std::min(size_t(selStart_), text.size());
    // The length is cut to what remains after start, so replace stays inside the text.
    size_t length = std::min(size_t(selLength_), text.size() - start);
    text.replace(start, length, value);
    // The caret is computed before SetText, which resets the selection. Example: "hello" with
    // start 1 and length 3, replaced by "EY", gives "hEYo" and caret 3. It is then capped at the
    // final caption length.
    int caret = int(start + value.size());
    SetText(text);
    selStart_ = std::min(caret, int(Caption().size()));
    selLength_ = 0;
    StateChanged();
}

void TCustomEdit::SelectAll() {
    selStart_ = 0;
    selLength_ = int(Caption().size());
    StateChanged();
}

// Calling TControl::SetText directly skips this class's and TWinControl's SetText. So the widget's
// text is stored without case conversion, without a selection reset and without a StateChanged
// sent back to the widget.
void TCustomEdit::WidgetTextChanged(const WideString& text) {
    if (text == Caption()) return;
    modified_ = true;
    TControl::SetText(text);
}

void TCustomEdit::WidgetSelectionChanged(int start, int length) {
    // Clamped as in the setters, but with no StateChanged, since the widget is where the values
    // came from.
    selStart_ = std::clamp(start, 0, int(Caption().size()));
    selLength_ = std::clamp(length, 0, int(Caption().size()) - selStart_);
}

void TCustomEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
        // A read-only edit drops cut, paste and clear, which would change the text, but still
        // copies. All four messages are consumed here and never reach TWinControl::WndProc.
        if (ReadOnly() && message.Msg != WM_COPY) return;
        if (HandleAllocated()) Handle()->ClipboardCommand(message.Msg);
        return;
    default: TWinControl::WndProc(message);
    }
}

void TCustomEdit::DoEnter() {
    // The whole text is selected before the base DoEnter runs.
    if (autoSelect_) SelectAll();
    TWinControl::DoEnter();
}

// ---------------------------------------------------------------------------------------------
// TComboBoxStrings and TCustomComboBox

int TComboBoxStrings::AddObject(const std::string& s, TObject* object) {
    // Each mutator runs the base list operation first, then calls ItemsChanged(removed, inserted).
    // (-1, i) means an insert at i, (i, -1) a delete at i, (-2, -1) a reorder or clear, and (-1,
    // -1) an in-place change. AddObject reports the index the base returned.
    int index = TStringList::AddObject(s, object);
    combo_.ItemsChanged(-1, index);
    return index;
}

void TComboBoxStrings::InsertObject(int index, const std::string& s, TObject* object) {
    TStringList::InsertObject(index, s, object);
    combo_.ItemsChanged(-1, index);
}

void TComboBoxStrings::Delete(int index) {
    TStringList::Delete(index);
    combo_.ItemsChanged(index, -1);
}

void TComboBoxStrings::Clear() {
    TStringList::Clear();
    combo_.ItemsChanged(-2, -1);
}

void TComboBoxStrings::Exchange(int index1, int index2) {
    TStringList::Exchange(index1, index2);
    combo_.ItemsChanged(-2, -1);
}

void TComboBoxStrings::Move(int curIndex, int newIndex) {
    TStringList::Move(curIndex, newIndex);
    combo_.ItemsChanged(-2, -1);
}

void TComboBoxStrings::Sort() {
    TStringList::Sort();
    combo_.ItemsChanged(-2, -1);
}

void TComboBoxStrings::Put(int index, const std::string& s) {
    TStringList::Put(index, s);
    // The string changes in place, so the item index and the caption are left as they are and only
    // the widget is refreshed.
    combo_.ItemsChanged(-1, -1);
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TComboBoxStrings>(*this)) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "COMBOBOX";
}

void TCustomComboBox::StateChanged() {
    if (HandleAllocated()) Handle()->StateChanged();
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
    if (value == style_) return;
    style_ = value;
    // A list-only box with no selected item cannot keep free text, so its caption is emptied
    // before the window is rebuilt for the new style.
    if (style_ == TComboBoxStyle::csDropDownList && itemIndex_ < 0) TControl::SetText(u"");
    RecreateWnd();
}

void TCustomComboBox::SetItemIndex(int value) {
    // Out-of-range values are ignored and -1 clears the selection. TControl::SetText is used so
    // the combo's own SetText does not look the item up again.
    if (value < -1 || value >= items_->Count()) return;
    itemIndex_ = value;
    TControl::SetText(value < 0 ? WideString() : UTF8Decode(items_->Strings(value)));
    selStart_ = 0;
    selLength_ = 0;
    StateChanged();
}

void TCustomComboBox::SetDropDownCount(int value) {
    // At least one row is shown.
    dropDownCount_ = std::max(value, 1);
    StateChanged();
}

void TCustomComboBox::SetSorted(bool value) {
    if (value == sorted_) return;
    sorted_ = value;
    items_->SetSorted(value);
    ItemsChanged(-2, -1);
}

void TCustomComboBox::SetMaxLength(int value) {
    maxLength_ = std::max(value, 0);
    StateChanged();
}

void TCustomComboBox::SetText(const WideString& value) {
    // In a list-only box the text is always an item's: select the item that has it.
    if (style_ == TComboBoxStyle::csDropDownList) {
        // Text that matches no item gives IndexOf -1, which clears the selection and the text.
        SetItemIndex(items_->IndexOf(UTF8Encode(value)));
        return;
    }
    int index = items_->IndexOf(UTF8Encode(value));
    // The item index is kept only when the item's text equals value exactly, whatever rules
    // IndexOf matches by. For example, if IndexOf finds "Apple" for "apple", the index becomes -1.
    itemIndex_ = index >= 0 && UTF8Decode(items_->Strings(index)) == value ? index : -1;
    TWinControl::SetText(value);
    selStart_ = 0;
    selLength_ = 0;
    StateChanged();
}

void TCustomComboBox::SetSelStart(int value) {
    selStart_ = std::clamp(value, 0, int(Caption().size()));
    selLength_ = 0;
    StateChanged();
}

void TCustomComboBox::SetSelLength(int value) {
    selLength_ = std::clamp(value, 0, int(Caption().size()) - selStart_);
    StateChanged();
}

WideString TCustomComboBox::SelText() const {
    const WideString& text = Caption();
    return text.substr(std::min(size_t(selStart_), text.size()), size_t(selLength_));
}

void TCustomComboBox::WidgetSelectionChanged(int start, int length) {
    selStart_ = std::clamp(start, 0, int(Caption().size()));
    selLength_ = std::clamp(length, 0, int(Caption().size()) - selStart_);
}

// A delete below the selection shifts the index down, and an insert at or below it shifts it up.
// With itemIndex_ 3: Delete(1) gives 2, an insert at 3 gives 4, and an insert at 5 leaves 3.
void TCustomComboBox::ItemsChanged(int removedIndex, int insertedIndex) {
    if (removedIndex == -2) {
        // Reordered or cleared: find the text again.
        itemIndex_ = Caption().empty() ? -1 : items_->IndexOf(UTF8Encode(Caption()));
        if (itemIndex_ >= 0 && UTF8Decode(items_->Strings(itemIndex_)) != Caption()) itemIndex_ = -1;
    } else if (removedIndex >= 0) {
        if (removedIndex == itemIndex_) {
            itemIndex_ = -1;
            if (style_ == TComboBoxStyle::csDropDownList) TControl::SetText(u"");
        } else if (removedIndex < itemIndex_) {
            --itemIndex_;
        }
    } else if (insertedIndex >= 0 && insertedIndex <= itemIndex_) {
        ++itemIndex_;
    }
    // This runs after every branch. For example, after a clear, a list-only box whose text is no
    // longer found shows no text.
    if (style_ == TComboBoxStyle::csDropDownList && itemIndex_ < 0) TControl::SetText(u"");
    StateChanged();
}

void TCustomComboBox::WidgetItemSelected(int index) {
    // Invalid or repeated reports are dropped, so Select and Change fire only on a real change,
    // Select first.
    if (index < -1 || index >= items_->Count() || index == itemIndex_) return;
    itemIndex_ = index;
    TControl::SetText(index < 0 ? WideString() : UTF8Decode(items_->Strings(index)));
    Select();
    Change();
}

void TCustomComboBox::WidgetTextChanged(const WideString& text) {
    // A list-only box takes its text only from its items, so typed text is ignored.
    if (text == Caption() || style_ == TComboBoxStyle::csDropDownList) return;
    TControl::SetText(text);
    // The start is bounded first, then the length by what remains after it, so the selection fits
    // the new text.
    selStart_ = std::min(selStart_, int(Caption().size()));
    selLength_ = std::min(selLength_, int(Caption().size()) - selStart_);
    int index = items_->IndexOf(UTF8Encode(text));
    itemIndex_ = index >= 0 && UTF8Decode(items_->Strings(index)) == text ? index : -1;
    Change();
}

void TCustomComboBox::WidgetDroppedDown(bool dropped) {
    // Only real transitions fire OnDropDown or OnCloseUp; repeated reports are ignored.
    if (dropped == droppedDown_) return;
    droppedDown_ = dropped;
    if (dropped && OnDropDown) OnDropDown(this);
    if (!dropped && OnCloseUp) OnCloseUp(this);
}

// ---------------------------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetColor(clBtnFace);
    SetParentColor(true);
}

void TCustomLabel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
    if (value == wordWrap_) return;
    wordWrap_ = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    AdjustBounds();
}

void TCustomLabel::SetShowAccelChar(bool value) {
    if (value == showAccelChar_) return;
    showAccelChar_ = value;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
    if (control == focusControl_) return;
    // The free notification moves from the old control to the new one, so Notification clears
    // focusControl_ when that control is destroyed.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = control;
    if (focusControl_) focusControl_->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == focusControl_) focusControl_ = nullptr;
}

uint32_t TCustomLabel::TextFlags() const {
    // AdjustBounds and Paint use the same flags, so the measured size matches the drawn text.
    uint32_t flags = DT_EXPANDTABS;
    if (wordWrap_) flags |= DT_WORDBREAK;
    if (!showAccelChar_) flags |= DT_NOPREFIX;
    if (alignment_ == TAlignment::taCenter) flags |= DT_CENTER;
    else if (alignment_ == TAlignment::taRightJustify) flags |= DT_RIGHT;
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    return flags;
}

void TCustomLabel::AdjustBounds() {
    if (!autoSize_ || (ComponentState() & csDestroying)) return;
    // The 1x1 bitmap is created once and kept; its canvas measures text in the label's font
    // without drawing on screen.
    if (!probe_) {
        probe_ = std::make_unique<TBitmap>();
        probe_->SetSize(1, 1);
    }
    TBitmap& probe = *probe_;
    probe.Canvas().Font().Assign(Font());
    // Width 0 measures the natural line width; with word wrap, the current width bounds the line
    // breaks.
    TRect rect = Rect(0, 0, wordWrap_ ? Width() : 0, 0);
    WideString text = Caption();
    // An empty caption (or a lone hot-key mark) still takes the height of one line.
    if (text.empty() || (showAccelChar_ && text == u"&")) text = u" ";
    DrawControlText(probe.Canvas(), text, rect, TextFlags() | DT_CALCRECT);
    // A word-wrapped label keeps its width and follows its text only in height: sized to the
    // text, an empty caption would leave it one blank wide and wrap every later text per word.
    if (wordWrap_) {
        SetBounds(Left(), Top(), Width(), rect.Height());
        return;
    }
    int left = Left();
    // A right-aligned label keeps its right edge.
    if (alignment_ == TAlignment::taRightJustify) left += Width() - rect.Width();
    SetBounds(left, Top(), rect.Width(), rect.Height());
}

void TCustomLabel::Paint() {
    TCanvas& canvas = Canvas();
    if (!transparent_) {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.FillRect(ClientRect());
    }
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TRect rect = ClientRect();
    uint32_t flags = TextFlags();
    if (layout_ != TTextLayout::tlTop) {
        TRect measured = rect;
        DrawControlText(canvas, Caption(), measured, flags | DT_CALCRECT);
        // Example: a client height of 40 and a text 16 high give offset 24 for bottom layout and
        // 12 for center layout.
        int offset = rect.Height() - measured.Height();
        if (layout_ == TTextLayout::tlCenter) offset /= 2;
        rect.Top += offset;
    }
    if (EnabledWithParents()) {
        DrawControlText(canvas, Caption(), rect, flags);
        return;
    }
    DrawDisabledControlText(canvas, Caption(), rect, flags);
}

// Draws a highlight copy shifted one pixel down and right, then a shadow copy in place, for an
// embossed look, and restores the font colour. Each draw gets its own TRect copy because rect is
// const here.
void DrawDisabledControlText(TCanvas& canvas, const WideString& text, const TRect& rect, uint32_t flags) {
    TRect raised = Rect(rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1);
    TColor saved = canvas.Font().Color();
    canvas.Font().SetColor(clBtnHighlight);
    DrawControlText(canvas, text, raised, flags);
    TRect inPlace = rect;
    canvas.Font().SetColor(clBtnShadow);
    DrawControlText(canvas, text, inPlace, flags);
    canvas.Font().SetColor(saved);
}

bool TCustomLabel::DialogChar(char16_t key, TShiftState) {
    // Returns false unless accelerator characters are shown, a focus control is set and can take
    // the focus, and the key matches. Returning false leaves the key to other handlers.
    if (!showAccelChar_ || !focusControl_ || !IsAccel(key, Caption()) || !focusControl_->CanFocus()) return false;
    focusControl_->SetFocus();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TButtonControl::TextChanged() {
    if (HandleAllocated()) Handle()->StateChanged();
}

bool TButtonControl::DialogChar(char16_t key, TShiftState) {
    // A matching hot key acts like a click on the widget.
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    WidgetClicked();
    return true;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    params.WinClassName = "BUTTON";
}

// The new window shows the frame as things are now.
void TButton::CreateWnd() {
    // framed_ is set before the base CreateWnd, so the new window starts with the right frame.
    framed_ = TakesEnter();
    TButtonControl::CreateWnd();
}

void TButton::SetDefault(bool value) {
    if (value == default_) return;
    default_ = value;
    framed_ = TakesEnter();
    if (HandleAllocated()) Handle()->StateChanged();
}

void TButton::Click() {
    if (modalResult_ != 0) {
        // The parent form's modal result is set before the base Click runs.
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    }
    TButtonControl::Click();
}

// Enter presses the button that has the focus, or the default button while the focus is on no
// button.
bool TButton::TakesEnter() const {
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    // While any button has the focus, only that button takes Enter. For example, with focus on
    // Cancel, a default OK button does not.
    if (dynamic_cast<TButton*>(focused)) return focused == this;
    return default_;
}

void TButton::WndProc(TMessage& message) {
    if (message.Msg == CM_DIALOGKEY) {
        // Result 1 marks the key as handled. CM_DIALOGKEY never reaches the base WndProc, whether
        // or not the button takes it.
        bool mine = (message.WParam == VK_RETURN && TakesEnter()) || (message.WParam == VK_ESCAPE && cancel_);
        if (mine && CanFocus()) {
            Click();
            message.Result = 1;
        }
        return;
    }
    if (message.Msg == CM_FOCUSCHANGED) {
        // The default frame follows the focus from button to button.
        if (TakesEnter() != framed_) {
            framed_ = !framed_;
            if (HandleAllocated()) Handle()->StateChanged();
        }
        return;
    }
    TButtonControl::WndProc(message);
}

std::unique_ptr<TControlActionLink> TButtonControl::CreateActionLink() { return std::make_unique<TButtonActionLink>(this); }

void TButtonControl::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TWinControl::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    // With checkDefaults, the action's checked state is copied only while the button is unchecked.
    // The copy goes through SetCheckedQuietly, so no Click fires.
    if (action && (!checkDefaults || !GetChecked()) && action->Checked() != GetChecked()) SetCheckedQuietly(action->Checked());
}

void TButtonControl::SetCheckedQuietly(bool value) {
    // The previous flag is restored even when SetCheckedState throws, so nested quiet calls do not
    // switch clicks back on too early.
    bool was = clicksDisabled_;
    clicksDisabled_ = true;
    try {
        SetCheckedState(value);
    } catch (...) {
        clicksDisabled_ = was;
        throw;
    }
    clicksDisabled_ = was;
}

bool TButtonActionLink::IsCheckedLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    auto* button = dynamic_cast<TButtonControl*>(Control());
    // The link counts as active only while the button's state already equals the action's.
    return action && button && button->GetChecked() == action->Checked();
}

void TButtonActionLink::SetChecked(bool value) {
    // IsCheckedLinked has already confirmed the control is a TButtonControl.
    if (IsCheckedLinked()) static_cast<TButtonControl*>(Control())->SetCheckedQuietly(value);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 97, 17); }

void TCustomCheckBox::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    params.WinClassName = "CHECKBOX";
}

void TCustomCheckBox::SetState(TCheckBoxState value) {
    if (value == state_) return;
    state_ = value;
    if (HandleAllocated()) Handle()->StateChanged();
    // Every state change clicks unless clicks are disabled, as during SetCheckedQuietly.
    if (!ClicksDisabled()) Click();
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    RecreateWnd();
}

void TCustomCheckBox::Toggle() {
    switch (state_) {
    // The states cycle unchecked → grayed (only when allowed) → checked → unchecked.
    case TCheckBoxState::cbUnchecked: SetState(allowGrayed_ ? TCheckBoxState::cbGrayed : TCheckBoxState::cbChecked); break;
    case TCheckBoxState::cbChecked: SetState(TCheckBoxState::cbUnchecked); break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbChecked); break;
    }
}

bool TCustomCheckBox::DialogChar(char16_t key, TShiftState) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    Toggle();
    return true;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::CreateParams(TCreateParams& params) {
    TButtonControl::CreateParams(params);
    params.WinClassName = "RADIOBUTTON";
}

void TRadioButton::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    // Checking a button unchecks every other radio button with the same parent. Those calls pass
    // false, so they neither recurse nor click.
    if (value && Parent()) {
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); sibling && sibling != this)
                sibling->SetChecked(false);
    }
    if (HandleAllocated()) Handle()->StateChanged();
    // Only becoming checked fires Click.
    if (value && !ClicksDisabled()) Click();
}

void TRadioButton::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    RecreateWnd();
}

void TRadioButton::WidgetClicked() {
    // A click on the checked button changes nothing; the window shows the state again.
    if (checked_) {
        if (HandleAllocated()) Handle()->StateChanged();
        return;
    }
    SetChecked(true);
}

namespace {
// The buttons of Radio's group that can take the focus, in tab order.
std::vector<TRadioButton*> RadioGroup(const TRadioButton& radio) {
    std::vector<TRadioButton*> group;
    if (TWinControl* parent = radio.Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i)); sibling && sibling->CanFocus())
                group.push_back(sibling);
    return group;
}
}  // namespace

bool TRadioButton::IsGroupTabStop() const {
    // The checked button is the group's tab stop. If none is checked, the first focusable one is.
    // With three unchecked buttons, only the first reports true.
    if (checked_) return true;
    const std::vector<TRadioButton*> group = RadioGroup(*this);
    if (std::any_of(group.begin(), group.end(), [](TRadioButton* radio) { return radio->Checked(); })) return false;
    return !group.empty() && group.front() == this;
}

void TRadioButton::KeyDown(uint16_t& key, TShiftState shift) {
    TButtonControl::KeyDown(key, shift);
    const bool forward = key == VK_RIGHT || key == VK_DOWN;
    // Only the arrow keys without Alt or Ctrl are handled, and the key is zeroed so it goes no
    // further. A button that cannot take the focus is not in the group, so it returns here.
    if ((!forward && key != VK_LEFT && key != VK_UP) || (shift & (ssAlt | ssCtrl))) return;
    key = 0;
    const std::vector<TRadioButton*> group = RadioGroup(*this);
    const auto at = std::find(group.begin(), group.end(), this);
    if (at == group.end()) return;
    const size_t index = size_t(at - group.begin()), count = group.size();
    // Moves around the group with wrap-around: going back from index 0 with 3 buttons gives
    // (0+3-1)%3 = 2.
    TRadioButton* next = group[forward ? (index + 1) % count : (index + count - 1) % count];
    next->SetFocus();
    next->SetChecked(true);
}

bool TRadioButton::DialogChar(char16_t key, TShiftState) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    SetChecked(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
    SetColor(clBtnFace);
}

int GroupBoxCaptionHeight(TCanvas& canvas) {
    TRect rect;
    // The height of one line of "0" in the canvas font.
    DrawControlText(canvas, u"0", rect, DT_SINGLELINE | DT_CALCRECT);
    return rect.Height();
}

void TCustomGroupBox::AlignControls(TControl* control, TRect& rect) {
    // Aligned children stay inside the frame and below the caption.
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    // A temporary bitmap measures the caption in the control's font. The children's area starts
    // below the caption, inside a 2-pixel inset on each side.
    rect.Top += GroupBoxCaptionHeight(probe.Canvas());
    rect.Left += 2;
    rect.Top += 2;
    rect.Right -= 2;
    rect.Bottom -= 2;
    TCustomControl::AlignControls(control, rect);
}

bool TCustomGroupBox::DialogChar(char16_t key, TShiftState) {
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    // The hot key of a group box goes to its first control.
    std::vector<TWinControl*> order;
    // The first child in tab order that can take the focus gets it; if none can, the key is left
    // unhandled.
    GetTabOrderList(order);
    for (TWinControl* child : order)
        if (child->CanFocus()) {
            child->SetFocus();
            return true;
        }
    return false;
}

void TCustomGroupBox::Paint() {
    TCanvas& canvas = Canvas();
    int captionHeight = GroupBoxCaptionHeight(canvas);
    // An etched frame from half way down the caption: highlight one pixel in, shadow on top.
    TRect frame = Rect(1, captionHeight / 2, Width(), Height());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(clBtnHighlight);
    canvas.FrameRect(frame);
    canvas.Brush().SetColor(clBtnShadow);
    // The shadow rectangle is the highlight one moved one pixel up and left.
    canvas.FrameRect(Rect(frame.Left - 1, frame.Top - 1, frame.Right - 1, frame.Bottom - 1));
    WideString caption = Caption();
    if (caption.empty()) return;
    uint32_t flags = DT_SINGLELINE | (UseRightToLeftReading() ? DT_RTLREADING : 0);
    TRect text = Rect(0, 0, 0, captionHeight);
    DrawControlText(canvas, caption, text, flags | DT_CALCRECT);
    int width = text.Width();
    // 8 pixels in from the left, or from the right when reading right to left.
    text = UseRightToLeftReading() ? Rect(Width() - 8 - width, 0, Width() - 8, captionHeight) : Rect(8, 0, 8 + width, captionHeight);
    // The solid brush in the control's colour blanks the frame behind the caption.
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // A disabled group box shows its caption in the grey text colour.
    if (!EnabledWithParents()) canvas.Font().SetColor(clGrayText);
    DrawControlText(canvas, caption, text, flags);
}
