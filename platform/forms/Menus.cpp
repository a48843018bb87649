/*
 * Builds menu trees in which each item keeps its ordered children, a parent pointer and a command
 * number, and the root item points to its TMenu. Item setters return early when the value is
 * unchanged; otherwise they walk up to the root's menu and call Changed, which raises OnChange
 * and, for a main menu whose form has a window, hands the menu to that window again. Commands and
 * shortcuts are found by a depth-first search of the tree and end in Click. Action links copy an
 * action's value to the item only while the item's value equals the action's. Free notifications
 * clear the pointers to actions, image lists and popup components when those are freed.
 */
#include "forms/Menus.h"

#include <algorithm>
#include <atomic>

#include "forms/Forms.h"
#include "forms/ImgList.h"
#include "forms/WidgetSet.h"

namespace {

uint16_t NextCommand() {
    // Command numbers start above the ones the system menu uses and wrap within 16 bits.
    static std::atomic<uint16_t> next{100};
    uint16_t command = next++;
    // 0 is skipped when the counter wraps, because FindItem never matches the value 0.
    if (command == 0) command = next++;
    return command;
}

}  // namespace

// Single '&' markers are dropped and "&&" becomes one literal '&': "&File" gives "File", "A&&B"
// gives "A&B", and a trailing '&' vanishes.
WideString StripHotkey(const WideString& text) {
    WideString result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') result += u'&';
            ++i;
            if (i < text.size() && text[i] != u'&') result += text[i];
            continue;
        }
        result += text[i];
    }
    return result;
}

// Returns the character after the first single '&', skipping "&&" pairs, with its case kept: "Save
// &As" gives 'A'. Returns 0 when there is none.
char16_t GetHotkey(const WideString& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') { ++i; continue; }
        return text[i + 1];
    }
    return 0;
}

// A caption that already has a hotkey only records that key in used. Otherwise the first letter,
// digit or non-ASCII character whose upper case is not yet in used gets the marker: "Open" with
// used "O" becomes "O&pen" and used becomes "OP". When no character is free, the text and used
// stay as they are.
WideString AddHotkey(const WideString& text, WideString& used) {
    auto upper = [](char16_t c) { return WideUpperCase(WideString(1, c))[0]; };
    if (char16_t key = GetHotkey(text)) {
        used += upper(key);
        return text;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c > 0x7F;
        if (!letter || used.find(upper(c)) != WideString::npos) continue;
        used += upper(c);
        return text.substr(0, i) + u"&" + text.substr(i);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TMenuActionLink

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TActionLink(client), item_(client) {}

namespace {
TCustomAction* CustomAction(TBasicAction* action) { return dynamic_cast<TCustomAction*>(action); }
}  // namespace

// A property is linked only to a TCustomAction, and only while the item's value equals the
// action's. A value the item was given on its own breaks the link for that property.
bool TMenuActionLink::IsCaptionLinked() { auto* a = CustomAction(Action()); return a && item_->Caption() == a->Caption(); }
bool TMenuActionLink::IsCheckedLinked() { auto* a = CustomAction(Action()); return a && item_->Checked() == a->Checked(); }
bool TMenuActionLink::IsEnabledLinked() { auto* a = CustomAction(Action()); return a && item_->Enabled() == a->Enabled(); }
bool TMenuActionLink::IsHintLinked() { auto* a = CustomAction(Action()); return a && item_->Hint() == a->Hint(); }
bool TMenuActionLink::IsImageIndexLinked() { auto* a = CustomAction(Action()); return a && item_->ImageIndex() == a->ImageIndex(); }
bool TMenuActionLink::IsShortCutLinked() { auto* a = CustomAction(Action()); return a && item_->ShortCut() == a->ShortCut(); }
bool TMenuActionLink::IsVisibleLinked() { auto* a = CustomAction(Action()); return a && item_->Visible() == a->Visible(); }
// The action runs only while the item has no OnClick handler.
bool TMenuActionLink::IsOnExecuteLinked() { return Action() != nullptr && !item_->OnClick; }
void TMenuActionLink::SetCaption(const WideString& value) { if (IsCaptionLinked()) item_->SetCaption(value); }
void TMenuActionLink::SetChecked(bool value) { if (IsCheckedLinked()) item_->SetChecked(value); }
void TMenuActionLink::SetEnabled(bool value) { if (IsEnabledLinked()) item_->SetEnabled(value); }
void TMenuActionLink::SetHint(const WideString& value) { if (IsHintLinked()) item_->SetHint(value); }
void TMenuActionLink::SetImageIndex(int value) { if (IsImageIndexLinked()) item_->SetImageIndex(value); }
void TMenuActionLink::SetShortCut(TShortCut value) { if (IsShortCutLinked()) item_->SetShortCut(value); }
void TMenuActionLink::SetVisible(bool value) { if (IsVisibleLinked()) item_->SetVisible(value); }

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NextCommand()) {}

TMenuItem::~TMenuItem() {
    // Children are detached before they are deleted, so their destructors find no parent to remove
    // themselves from. Owned children are left for their owner to free.
    actionLink_.reset();
    std::vector<TMenuItem*> children = items_;
    items_.clear();
    for (TMenuItem* child : children) {
        child->parent_ = nullptr;
        if (!child->Owner()) delete child;
    }
    // The item then takes itself out of its own parent's list.
    if (parent_) parent_->Remove(this);
}

void TMenuItem::MenuChanged() {
    if (TMenu* menu = GetParentMenu()) menu->Changed();
}

void TMenuItem::SetCaption(const WideString& value) {
    if (value == caption_) return;
    caption_ = value;
    MenuChanged();
}

void TMenuItem::SetChecked(bool value) {
    if (value == checked_) return;
    checked_ = value;
    // Checking a radio item clears the other radio items of the same group at this level directly,
    // with one MenuChanged for all of them. Unchecking leaves the others alone.
    if (value && radioItem_ && parent_) {
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
    }
    MenuChanged();
}

void TMenuItem::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    MenuChanged();
}

void TMenuItem::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    MenuChanged();
}

void TMenuItem::SetDefault(bool value) {
    if (value == default_) return;
    // One default item per level.
    if (value && parent_)
        for (TMenuItem* sibling : parent_->items_) sibling->default_ = false;
    default_ = value;
    MenuChanged();
}

void TMenuItem::SetRadioItem(bool value) {
    if (value == radioItem_) return;
    radioItem_ = value;
    // checked_ is reset so that SetChecked gets past its equality test and clears the group's
    // other items.
    if (value && checked_) { checked_ = false; SetChecked(true); }
    MenuChanged();
}

void TMenuItem::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    // A checked radio item that moves to another group unchecks the items of its new group.
    if (radioItem_ && checked_) { checked_ = false; SetChecked(true); }
    MenuChanged();
}

void TMenuItem::SetShortCut(TShortCut value) {
    if (value == shortCut_) return;
    shortCut_ = value;
    MenuChanged();
}

void TMenuItem::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    MenuChanged();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    // An item must be removed from its parent before it can be inserted again.
    if (item->parent_) throw EInvalidOperation("Menu inserted twice");
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    // Walking from this item up to the root catches an attempt to insert the item into itself or
    // into one of its own descendants.
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p == item) throw EInvalidOperation("Sub-menu is not in menu");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    MenuChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    // An item that is not a child is ignored.
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    MenuChanged();
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    Remove(item);
    // An owned item is only detached, because its owner frees it.
    if (!item->Owner()) delete item;
}

void TMenuItem::Clear() {
    // Children are taken from the back and deleted, owned or not.
    while (Count() > 0) {
        TMenuItem* item = items_.back();
        Remove(item);
        delete item;
    }
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const WideString& caption) const {
    // Only direct children are searched, without regard to case or hotkey markers, and the first
    // match wins.
    WideString wanted = WideUpperCase(StripHotkey(caption));
    for (TMenuItem* item : items_)
        if (WideUpperCase(StripHotkey(item->caption_)) == wanted) return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->parent_) root = root->parent_;
    // This is null for a tree that is not attached to a menu.
    return root->menu_;
}

void TMenuItem::Click() {
    if (!enabled_) return;
    // A disabled item does nothing. AutoCheck toggles the item unless its checked state is linked
    // to a TCustomAction with AutoCheck set.
    if (autoCheck_ && !(actionLink_ && actionLink_->IsCheckedLinked() && dynamic_cast<TCustomAction*>(Action()) &&
                        static_cast<TCustomAction*>(Action())->AutoCheck()))
        SetChecked(!checked_);
    // OnClick takes precedence over the linked action.
    if (OnClick) OnClick(this);
    else if (actionLink_ && actionLink_->Action()) actionLink_->Execute(this);
}

void TMenuItem::SetAction(TBasicAction* action) {
    if (!action) {
        actionLink_.reset();
        return;
    }
    if (!actionLink_) actionLink_ = CreateActionLink();
    // Switching actions moves the free notification from the old action to the new one.
    if (actionLink_->Action()) actionLink_->Action()->RemoveFreeNotification(this);
    actionLink_->SetAction(action);
    action->FreeNotification(this);
    // checkDefaults is true here, so only properties still at their defaults take the action's
    // values.
    ActionChange(action, true);
}

std::unique_ptr<TMenuActionLink> TMenuItem::CreateActionLink() { return std::make_unique<TMenuActionLink>(this); }

// With checkDefaults, a property is copied only while it is at its default: an empty caption or
// hint, unchecked, enabled, image -1, shortcut 0 or visible. Without it, every property is copied,
// each through its setter.
void TMenuItem::ActionChange(TBasicAction* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action) return;
    if (!checkDefaults || caption_.empty()) SetCaption(action->Caption());
    if (!checkDefaults || !checked_) SetChecked(action->Checked());
    if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
    if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
    if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->ImageIndex());
    if (!checkDefaults || shortCut_ == 0) SetShortCut(action->ShortCut());
    if (!checkDefaults || visible_) SetVisible(action->Visible());
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The link is dropped when its action is freed.
    if (operation == TOperation::opRemove && actionLink_ && component == actionLink_->Action()) actionLink_.reset();
}

void TMenuItem::MeasureItem(TCanvas& canvas, int& width, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::DrawItem(TCanvas& canvas, const TRect& rect, TOwnerDrawState state) {
    // The advanced handler takes precedence, and the plain one is told only whether the item is
    // selected.
    if (OnAdvancedDrawItem) OnAdvancedDrawItem(this, canvas, rect, state);
    else if (OnDrawItem) OnDrawItem(this, canvas, rect, (state & odSelected) != 0);
}

// ---------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
    // The root item has no owner, and it points back to the menu so that any item can reach it
    // through GetParentMenu.
    items_->menu_ = this;
}

TMenu::~TMenu() {
    items_->menu_ = nullptr;
    items_.reset();
}

void TMenu::SetOwnerDraw(bool value) {
    if (value == ownerDraw_) return;
    ownerDraw_ = value;
    Changed();
}

void TMenu::SetImages(TCustomImageList* images) {
    if (images == images_) return;
    if (images_) images_->RemoveFreeNotification(this);
    images_ = images;
    // The free notification follows the image list, so that Notification can clear images_.
    if (images_) images_->FreeNotification(this);
    Changed();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == images_) images_ = nullptr;
}

TMenuItem* TMenu::FindItem(uintptr_t value, TFindItemKind kind) const {
    std::function<TMenuItem*(TMenuItem*)> search = [&](TMenuItem* item) -> TMenuItem* {
        for (int i = 0; i < item->Count(); ++i) {
            TMenuItem* child = item->Items(i);
            // The search is depth-first: an item is tested before its children, and a whole
            // subtree before the next sibling. A handle or shortcut of 0 never matches.
            bool match = (kind == TFindItemKind::fkCommand && child->Command() == value) ||
                         (kind == TFindItemKind::fkHandle && child->Handle() != 0 && child->Handle() == value) ||
                         (kind == TFindItemKind::fkShortCut && child->ShortCut() != 0 && child->ShortCut() == value);
            if (match) return child;
            if (TMenuItem* found = search(child)) return found;
        }
        return nullptr;
    };
    // A value of 0 returns null without searching.
    return value == 0 ? nullptr : search(items_.get());
}

bool TMenu::DispatchCommand(uint16_t command) {
    TMenuItem* item = FindItem(command, TFindItemKind::fkCommand);
    if (!item) return false;
    item->Click();
    return true;
}

bool TMenu::IsShortCut(TShortCut shortCut) {
    TMenuItem* item = FindItem(shortCut, TFindItemKind::fkShortCut);
    if (!item) return false;
    // Every level above the item must be enabled and visible for its shortcut to work.
    for (TMenuItem* p = item; p && p != items_.get(); p = p->Parent())
        if (!p->Enabled() || !p->Visible()) return false;
    item->Click();
    return true;
}

void TMenu::Changed() {
    if (OnChange) OnChange(this);
}

void TMainMenu::Changed() {
    TMenu::Changed();
    // A main menu attached to a form that has a window is handed to that window again after every
    // change.
    if (form_ && form_->HandleAllocated()) form_->Handle()->SetMenu(this);
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

std::function<void(TPopupMenu& menu, int x, int y)> TPopupMenu::PopupHook;

void TPopupMenu::SetPopupComponent(TComponent* component) {
    if (component == popupComponent_) return;
    if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
    popupComponent_ = component;
    // The free notification follows the component, so that Notification can clear popupComponent_
    // when it is freed.
    if (popupComponent_) popupComponent_->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    // OnPopup runs before the menu shows, and PopupHook, when set, takes the place of showing the
    // menu.
    if (OnPopup) OnPopup(this);
    if (PopupHook) PopupHook(*this, x, y);
    else ShowPopupMenu(*this, x, y);
}
