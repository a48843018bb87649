// Standard controls: edits, combo boxes, labels, push buttons, check boxes, radio buttons and
// group boxes. Edits, combo boxes and buttons are native widgets of the widget set; the control
// keeps their state (text, items, selection, check state) and the back end shows it and reports
// the user's changes back through the Widget... entry points.
#pragma once

#include "forms/Controls.h"

// Text on controls: one place where controls draw and measure their captions, with the
// canvas's font and colour and DrawText's formats ("&" marks the hot key unless DT_NOPREFIX); a
// clear brush leaves the background, a solid one fills behind the text. With DT_CALCRECT only sets
// rect to the text's extent. Returns the height of the text.
int DrawControlText(TCanvas& canvas, const WideString& text, TRect& rect, uint32_t flags);
// Text of a disabled control: raised in the highlight colour, then in place in the shadow colour.
void DrawDisabledControlText(TCanvas& canvas, const WideString& text, const TRect& rect, uint32_t flags);

// ---------------------------------------------------------------------------------------------

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // 0: the text shows as typed; otherwise every character shows as this one.
    char16_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char16_t value);
    // 0: no limit. A longer text set by the program is kept; the user cannot type past it.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase value);
    // Selects the whole text when the edit gets the focus.
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    // Selection in UTF-16 units, clamped to the text.
    int SelStart() const { return selStart_; }
    void SetSelStart(int value);
    int SelLength() const { return selLength_; }
    void SetSelLength(int value);
    WideString SelText() const;
    // Replaces the selection and puts the caret after the new text.
    void SetSelText(const WideString& value);
    void SelectAll();
    void Clear() { SetText(u""); }
    // Clipboard commands, each sent as its message (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR) so that
    // a control can refuse one in its WndProc; typed Ctrl+X, Ctrl+V, Shift+Del and Shift+Ins go
    // the same way.
    void CutToClipboard() { Perform(WM_CUT); }
    void CopyToClipboard() { Perform(WM_COPY); }
    void PasteFromClipboard() { Perform(WM_PASTE); }
    void ClearSelection() { Perform(WM_CLEAR); }
    void SetText(const WideString& value) override;

    // Back end: the user changed the text or the selection.
    void WidgetTextChanged(const WideString& text);
    void WidgetSelectionChanged(int start, int length);

    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TCustomEdit"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void TextChanged() override { Change(); }
    virtual void Change() { if (OnChange) OnChange(this); }
    void DoEnter() override;
    void WndProc(TMessage& message) override;
    bool PaintsItself() const override { return false; }
    void StateChanged();

private:
    WideString ApplyCase(const WideString& text) const;
    bool readOnly_ = false;
    char16_t passwordChar_ = 0;
    int maxLength_ = 0;
    TEditCharCase charCase_ = TEditCharCase::ecNormal;
    bool autoSelect_ = true;
    bool modified_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    std::string ClassName() const override { return "TEdit"; }
};

// ---------------------------------------------------------------------------------------------

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox;

// The items of a combo box: every change reaches the combo box (and its window).
class TComboBoxStrings : public TStringList {
public:
    explicit TComboBoxStrings(TCustomComboBox& combo) : combo_(combo) {}
    int AddObject(const std::string& s, TObject* object) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    void Sort() override;

protected:
    void Put(int index, const std::string& s) override;

private:
    TCustomComboBox& combo_;
};

class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* owner = nullptr);
    ~TCustomComboBox() override;
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle value);
    TStrings& Items() { return *items_; }
    int ItemIndex() const { return itemIndex_; }
    // -1 selects nothing; an index outside the items is ignored. The text follows the item.
    void SetItemIndex(int value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    bool DroppedDown() const { return droppedDown_; }
    void SetText(const WideString& value) override;
    // Selection in the edit part in UTF-16 units, clamped to the text; a new text or item puts
    // the caret at its start with nothing selected.
    int SelStart() const { return selStart_; }
    void SetSelStart(int value);
    int SelLength() const { return selLength_; }
    void SetSelLength(int value);
    WideString SelText() const;

    // Back end: the user picked an item, typed text, moved the caret or the selection, or opened
    // or closed the list.
    void WidgetItemSelected(int index);
    void WidgetTextChanged(const WideString& text);
    void WidgetSelectionChanged(int start, int length);
    void WidgetDroppedDown(bool dropped);

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    std::string ClassName() const override { return "TCustomComboBox"; }

protected:
    friend class TComboBoxStrings;
    void CreateParams(TCreateParams& params) override;
    bool PaintsItself() const override { return false; }
    virtual void Change() { if (OnChange) OnChange(this); }
    virtual void Select() { if (OnSelect) OnSelect(this); }
    // The item list changed: keep the selection on its item where it can be found.
    void ItemsChanged(int removedIndex, int insertedIndex);
    void StateChanged();

private:
    std::unique_ptr<TComboBoxStrings> items_;
    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
    int itemIndex_ = -1;
    int dropDownCount_ = 8;
    bool sorted_ = false;
    int maxLength_ = 0;
    bool droppedDown_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
};

class TComboBox : public TCustomComboBox {
public:
    using TCustomComboBox::TCustomComboBox;
    std::string ClassName() const override { return "TComboBox"; }
};

// ---------------------------------------------------------------------------------------------

enum class TTextLayout { tlTop, tlCenter, tlBottom };

class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* owner = nullptr);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    // The control that Alt plus the hot key focuses.
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);
    // Sizes the label to its text (AutoSize).
    void AdjustBounds();
    std::string ClassName() const override { return "TCustomLabel"; }

protected:
    void Paint() override;
    bool PaintsInPlace() const override { return true; }
    void TextChanged() override { AdjustBounds(); Invalidate(); }
    void FontChanged() override { AdjustBounds(); Invalidate(); }
    bool DialogChar(char16_t key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    uint32_t TextFlags() const;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TTextLayout layout_ = TTextLayout::tlTop;
    bool wordWrap_ = false;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    TWinControl* focusControl_ = nullptr;
    // A one-pixel bitmap whose canvas measures the text, made on first use and kept.
    std::unique_ptr<TBitmap> probe_;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
    std::string ClassName() const override { return "TLabel"; }
};

// ---------------------------------------------------------------------------------------------

class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* owner = nullptr);
    // Check boxes and radio buttons have a checked state (and follow their action's).
    virtual bool GetChecked() const { return false; }
    virtual void SetCheckedState(bool value) { (void)value; }
    // While set, changing the checked state does not click (the action pushes its state).
    bool ClicksDisabled() const { return clicksDisabled_; }
    void SetClicksDisabled(bool value) { clicksDisabled_ = value; }
    std::string ClassName() const override { return "TButtonControl"; }
    // Back end: the user pressed the button.
    virtual void WidgetClicked() { Click(); }

protected:
    bool PaintsItself() const override { return false; }
    // Alt plus the caption's hot key clicks the button.
    bool DialogChar(char16_t key, TShiftState shift) override;
    void TextChanged() override;
    void ActionChange(TBasicAction* sender, bool checkDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
    // Sets the checked state without a click.
    void SetCheckedQuietly(bool value);

private:
    friend class TButtonActionLink;
    bool clicksDisabled_ = false;
};

// Push, check and radio buttons: the checked state follows the action's too.
class TButtonActionLink : public TWinControlActionLink {
public:
    using TWinControlActionLink::TWinControlActionLink;
    bool IsCheckedLinked() override;
    void SetChecked(bool value) override;
    std::string ClassName() const override { return "TButtonActionLink"; }
};

class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* owner = nullptr);
    // Enter (Default) or Esc (Cancel) anywhere on the form clicks the button; Enter on another
    // button presses that one instead.
    bool Default() const { return default_; }
    // The button Enter presses: the focused button, or the default one while the focus is on no
    // button. It draws the default frame.
    bool TakesEnter() const;
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    // Clicking sets the form's ModalResult to this.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }
    void Click() override;
    std::string ClassName() const override { return "TButton"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    bool default_ = false;
    bool framed_ = false;   // TakesEnter() as the window last showed it
    bool cancel_ = false;
    int modalResult_ = 0;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
public:
    explicit TCustomCheckBox(TComponent* owner = nullptr);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return state_ == TCheckBoxState::cbChecked; }
    void SetChecked(bool value) { SetState(value ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value) { allowGrayed_ = value; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // Unchecked, checked, then grayed when allowed, and round again; then Click.
    void Toggle();
    bool GetChecked() const override { return Checked(); }
    void SetCheckedState(bool value) override { SetChecked(value); }
    void WidgetClicked() override { Toggle(); }
    std::string ClassName() const override { return "TCustomCheckBox"; }

protected:
    void CreateParams(TCreateParams& params) override;
    bool DialogChar(char16_t key, TShiftState shift) override;

private:
    TCheckBoxState state_ = TCheckBoxState::cbUnchecked;
    bool allowGrayed_ = false;
    TAlignment alignment_ = TAlignment::taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
public:
    using TCustomCheckBox::TCustomCheckBox;
    std::string ClassName() const override { return "TCheckBox"; }
};

class TRadioButton : public TButtonControl {
public:
    explicit TRadioButton(TComponent* owner = nullptr);
    bool Checked() const { return checked_; }
    // Checking one radio button unchecks the others of the same parent.
    void SetChecked(bool value);
    bool GetChecked() const override { return Checked(); }
    void SetCheckedState(bool value) override { SetChecked(value); }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    void WidgetClicked() override;
    // The radio buttons of one parent are one group and one Tab stop: Tab stops at the checked
    // one, or at the first that can take the focus while none is checked.
    bool IsGroupTabStop() const;
    std::string ClassName() const override { return "TRadioButton"; }

protected:
    void CreateParams(TCreateParams& params) override;
    bool DialogChar(char16_t key, TShiftState shift) override;
    // The arrow keys move the focus and the check to the next or the previous button of the
    // group, around its end.
    void KeyDown(uint16_t& key, TShiftState shift) override;

private:
    bool checked_ = false;
    TAlignment alignment_ = TAlignment::taRightJustify;
};

// A frame with a caption on its top edge, holding other controls.
class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* owner = nullptr);
    std::string ClassName() const override { return "TCustomGroupBox"; }

protected:
    void Paint() override;
    void AlignControls(TControl* control, TRect& rect) override;
    void TextChanged() override { Invalidate(); }
    bool DialogChar(char16_t key, TShiftState shift) override;
};

class TGroupBox : public TCustomGroupBox {
public:
    using TCustomGroupBox::TCustomGroupBox;
    std::string ClassName() const override { return "TGroupBox"; }
};

// The height of the caption band of a group box (its font's height).
int GroupBoxCaptionHeight(TCanvas& canvas);
