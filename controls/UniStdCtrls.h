// Standard controls with UTF-16 texts, hints and items: edit, combo box (with incremental
// search), label, button, check box, radio button and group box.
#pragma once

#include <algorithm>
#include <memory>

#include "controls/UniControlPattern.h"
#include "controls/UniWideStrings.h"
#include "controls/UniWindows.h"
#include "forms/StdCtrls.h"

using UniWideStrings::TUniStrings;
using UniWideStrings::TWideStrings;

class TUniEdit : public TUniControl<TEdit> {
public:
    using TUniControl<TEdit>::TUniControl;
    std::string ClassName() const override { return "TUniEdit"; }
};

class TUniComboBox;

// The UTF-16 view of a combo box's items: every change goes to the combo box's own list.
class TUniComboBoxStrings : public TUniStrings {
public:
    explicit TUniComboBoxStrings(TUniComboBox& combo) : combo_(combo) {}
    WideString Get(int index) const override;
    int GetCount() const override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int AddObject(const WideString& s, TObject* object) override;
    void InsertObject(int index, const WideString& s, TObject* object) override;
    void Insert(int index, const WideString& s) override { InsertObject(index, s, nullptr); }
    void Delete(int index) override;
    // Empties the list; the combo box keeps its text.
    void Clear() override;
    // Exact match, without regard to case, from the start.
    int IndexOf(const WideString& s) const override;
    std::string ClassName() const override { return "TUniComboBoxStrings"; }

private:
    TUniComboBox& combo_;
};

class TUniComboBox : public TUniControl<TComboBox>, public IWideListControl {
public:
    // Milliseconds after which the typed filter of a list-style combo box starts afresh.
    static constexpr uint64_t kSearchResetDelay = 1250;

    explicit TUniComboBox(TComponent* owner = nullptr);
    ~TUniComboBox() override;
    TUniComboBoxStrings& Items() { return *wideItems_; }
    void SetItems(const TWideStrings& items) { wideItems_->Assign(items); }
    void AddItem(const WideString& item, TObject* object) override { wideItems_->AddObject(item, object); }
    // Copies the selected item with its object to another list control.
    void CopySelection(TControl* destination);

    bool AutoComplete() const { return autoComplete_; }
    void SetAutoComplete(bool value) { autoComplete_ = value; }
    bool AutoDropDown() const { return autoDropDown_; }
    void SetAutoDropDown(bool value) { autoDropDown_ = value; }
    bool AutoCloseUp() const { return autoCloseUp_; }
    void SetAutoCloseUp(bool value) { autoCloseUp_ = value; }
    void SetDroppedDown(bool value) { WidgetDroppedDown(value); }
    // SelStart, SelLength and SelText, in UTF-16 units, are the combo box's own: they reach the
    // edit part of its window and follow what the user does there.

    // Prefix search without regard to case, starting after start (-1: from the first item) and
    // wrapping; -1 when no item has the prefix. The unique search accepts a match only when it
    // is the one item with that prefix.
    int FindPrefix(const WideString& prefix, int start) const;
    int FindUniquePrefix(const WideString& prefix) const;
    // Selects the item matching text (completing the typed text or taking the whole item);
    // true when an item matched.
    bool SelectMatch(const WideString& text, bool complete, bool unique);
    std::string ClassName() const override { return "TUniComboBox"; }

protected:
    void KeyPress(char16_t& key) override;

private:
    bool Editable() const;
    std::unique_ptr<TUniComboBoxStrings> wideItems_;
    bool autoComplete_ = true;
    bool autoDropDown_ = false;
    bool autoCloseUp_ = false;
    WideString filter_;
    uint64_t lastKeyTime_ = 0;
};

class TUniLabel : public TUniControl<TLabel> {
public:
    using TUniControl<TLabel>::TUniControl;
    std::string ClassName() const override { return "TUniLabel"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};

class TUniButton : public TUniControl<TButton> {
public:
    using TUniControl<TButton>::TUniControl;
    std::string ClassName() const override { return "TUniButton"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};

class TUniCheckBox : public TUniControl<TCheckBox> {
public:
    using TUniControl<TCheckBox>::TUniControl;
    std::string ClassName() const override { return "TUniCheckBox"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};

class TUniRadioButton : public TUniControl<TRadioButton> {
public:
    using TUniControl<TRadioButton>::TUniControl;
    std::string ClassName() const override { return "TUniRadioButton"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};

class TUniGroupBox : public TUniControl<TGroupBox> {
public:
    using TUniControl<TGroupBox>::TUniControl;
    std::string ClassName() const override { return "TUniGroupBox"; }

protected:
    bool DialogChar(char16_t key, TShiftState shift) override;
};
