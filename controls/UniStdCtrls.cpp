/*
 * Keeps a combo box's items in the framework's 8-bit list and presents them as UTF-16 through
 * TUniComboBoxStrings, which converts on every read and write. KeyPress drives incremental search.
 * Editable styles complete the typed text in place, while list styles build a filter that a pause
 * of kSearchResetDelay clears; both routes go through SelectMatch and its prefix searches. The
 * DialogChar overrides act when a key matches the hot key of the control's caption.
 */
#include "controls/UniStdCtrls.h"

#include "controls/UniForms.h"
#include "rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Combo box items

WideString TUniComboBoxStrings::Get(int index) const {
    TStrings& items = combo_.TComboBox::Items();
    // An out-of-range index gives empty text instead of raising.
    if (index < 0 || index >= items.Count()) return {};
    return AnsiToWideText(items.Strings(index));
}

int TUniComboBoxStrings::GetCount() const { return combo_.TComboBox::Items().Count(); }
TObject* TUniComboBoxStrings::GetObject(int index) const { return combo_.TComboBox::Items().Objects(index); }
void TUniComboBoxStrings::PutObject(int index, TObject* object) { combo_.TComboBox::Items().SetObjects(index, object); }

int TUniComboBoxStrings::AddObject(const WideString& s, TObject* object) {
    return combo_.TComboBox::Items().AddObject(WideToAnsiText(s), object);
}

void TUniComboBoxStrings::InsertObject(int index, const WideString& s, TObject* object) {
    combo_.TComboBox::Items().InsertObject(index, WideToAnsiText(s), object);
}

void TUniComboBoxStrings::Delete(int index) { combo_.TComboBox::Items().Delete(index); }

void TUniComboBoxStrings::Clear() {
    // The text is saved and put back so that emptying the list leaves the shown text as it was.
    WideString text = combo_.Text();
    combo_.TComboBox::Items().Clear();
    combo_.SetText(text);
}

int TUniComboBoxStrings::IndexOf(const WideString& s) const {
    WideString wanted = WideUpperCase(s);
    // A linear scan that upper-cases each item and returns the first match.
    for (int i = 0; i < GetCount(); ++i)
        if (WideUpperCase(Get(i)) == wanted) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Combo box

TUniComboBox::TUniComboBox(TComponent* owner)
    : TUniControl<TComboBox>(owner), wideItems_(std::make_unique<TUniComboBoxStrings>(*this)) {}

TUniComboBox::~TUniComboBox() = default;

void TUniComboBox::CopySelection(TControl* destination) {
    // Nothing is copied when no item is selected.
    if (ItemIndex() >= 0) WideListControlAddItem(destination, wideItems_->Get(ItemIndex()), wideItems_->GetObject(ItemIndex()));
}

bool TUniComboBox::Editable() const {
    return Style() == TComboBoxStyle::csDropDown || Style() == TComboBoxStyle::csSimple;
}

int TUniComboBox::FindPrefix(const WideString& prefix, int start) const {
    int count = wideItems_->GetCount();
    if (count == 0) return -1;
    WideString wanted = WideUpperCase(prefix);
    // The search starts after start and wraps. With items Apple, Banana and apricot and prefix
    // "ap", start 0 gives 2 and start -1 gives 0.
    int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        int i = (first + n) % count;
        WideString item = wideItems_->Get(i);
        if (item.size() >= wanted.size() && WideUpperCase(item.substr(0, wanted.size())) == wanted) return i;
    }
    return -1;
}

int TUniComboBox::FindUniquePrefix(const WideString& prefix) const {
    int first = FindPrefix(prefix, -1);
    if (first < 0) return -1;
    // The second search begins after the first match and wraps back to it only when no other item
    // has the prefix. With the items above, "ap" gives -1.
    return FindPrefix(prefix, first) == first ? first : -1;
}

bool TUniComboBox::SelectMatch(const WideString& text, bool complete, bool unique) {
    int index = unique ? FindUniquePrefix(text) : FindPrefix(text, -1);
    if (index < 0) return false;
    WideString item = wideItems_->Get(index);
    // This is measured before SetItemIndex, so Click and Select fire only when the selection
    // changes, or for csDropDown, when the text changes.
    bool changed = Style() == TComboBoxStyle::csDropDown ? Text() != item : index != ItemIndex();
    if (autoCloseUp_ && WideUpperCase(text) == WideUpperCase(item)) SetDroppedDown(false);
    SetItemIndex(index);
    if (Editable()) {
        // Completing keeps the typed units and adds the rest of the item, then selects the added
        // part so the next key replaces it. "ap" with Apple shows "apple", with the selection
        // starting at 2 and 3 long.
        WideString shown = complete ? text + item.substr(std::min(text.size(), item.size())) : item;
        SetText(shown);
        SetSelStart(int(text.size()));
        SetSelLength(int(shown.size()) - int(text.size()));
    }
    if (changed) {
        Click();
        Select();
    }
    return true;
}

void TUniComboBox::KeyPress(char16_t& key) {
    TUniControl<TComboBox>::KeyPress(key);
    if (key == 0 || !autoComplete_) return;
    if (Editable()) {
        if (key == u'\b' || key == 0x1B) return;
        if (key == u'\t') {
            if (autoDropDown_ && DroppedDown()) SetDroppedDown(false);
            return;
        }
        if (autoDropDown_ && !DroppedDown()) SetDroppedDown(true);
        WideString text = Text();
        // Completion runs only when the selection reaches the end of the text; typing in the
        // middle is left to the edit.
        if (SelStart() + SelLength() >= int(text.size())) {
            WideString typed = text.substr(0, size_t(std::clamp(SelStart(), 0, int(text.size())))) + key;
            // A match has already set the text, so the key is swallowed.
            if (SelectMatch(typed, true, false)) key = 0;
        }
        return;
    }
    // List styles: an incremental filter that starts afresh after a pause.
    switch (key) {
    case u'\b':
        if (!filter_.empty()) filter_.pop_back();
        return;
    case u'\t':
        if (autoDropDown_ && DroppedDown()) SetDroppedDown(false);
        return;
    case 0x1B: return;
    default: break;
    }
    if (autoDropDown_ && !DroppedDown()) SetDroppedDown(true);
    uint64_t now = Application().Now();
    // The difference is in unsigned milliseconds; a pause of 1250 or more starts the filter
    // afresh.
    if (now - lastKeyTime_ >= kSearchResetDelay) filter_.clear();
    lastKeyTime_ = now;
    // The filter grows only on a match; an unmatched key is not consumed.
    if (SelectMatch(filter_ + key, false, false)) {
        filter_ += key;
        key = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Accelerators

bool TUniLabel::DialogChar(char16_t key, TShiftState) {
    TWinControl* focus = FocusControl();
    // Needs a focus control, an enabled label that shows its accelerator, and a focusable target.
    if (!focus || !Enabled() || !ShowAccelChar() || !IsWideCharAccel(key, Caption()) || !focus->CanFocus())
        return false;
    focus->SetFocus();
    return true;
}

bool TUniButton::DialogChar(char16_t key, TShiftState) {
    if (!IsWideCharAccel(key, Caption()) || !CanFocus()) return false;
    Click();
    return true;
}

bool TUniCheckBox::DialogChar(char16_t key, TShiftState) {
    if (!IsWideCharAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    // Toggles only if focus actually arrived; the key counts as handled either way.
    if (Focused()) Toggle();
    return true;
}

bool TUniRadioButton::DialogChar(char16_t key, TShiftState) {
    if (!IsWideCharAccel(key, Caption()) || !CanFocus()) return false;
    SetFocus();
    return true;
}

bool TUniGroupBox::DialogChar(char16_t key, TShiftState) {
    if (!IsWideCharAccel(key, Caption()) || !CanFocus()) return false;
    std::vector<TWinControl*> order;
    GetTabOrderList(order);
    // Focuses the first focusable child in tab order; the key counts as handled even when there is
    // none.
    for (TWinControl* child : order)
        if (child->CanFocus()) {
            child->SetFocus();
            break;
        }
    return true;
}
