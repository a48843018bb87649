/*
 * Implements actions and action lists. Every list registers itself in a process-wide vector, and
 * each contained action sits in its list's actions_ vector, which SetActionList keeps current.
 * Execute and Update pass through a chain: the list's handler, then the dispatch hooks installed
 * by the application, then the base action. Custom actions push each property change to their
 * links before storing it. Shortcuts are packed as a key byte plus modifier bits and converted to
 * and from menu text through KeyName.
 */
#include "forms/ActnList.h"

#include <algorithm>

namespace {

// A function-local static exists on first use whatever the order of static initialisation; each
// hook stays empty until SetActionDispatch and is tested before it is called.
TActionDispatch& Dispatch() {
    static TActionDispatch dispatch;
    return dispatch;
}

// Holds pointers the vector does not own: the list constructor appends and the destructor removes.
std::vector<TCustomActionList*>& Lists() {
    static std::vector<TCustomActionList*> lists;
    return lists;
}

struct TKeyName {
    uint16_t key;
    const char16_t* name;
};

// Names of the keys that have no printable character of their own.
constexpr TKeyName kKeyNames[] = {
    {0x08, u"BkSp"}, {0x09, u"Tab"}, {0x0D, u"Enter"}, {0x1B, u"Esc"}, {0x20, u"Space"},
    {0x21, u"PgUp"}, {0x22, u"PgDn"}, {0x23, u"End"}, {0x24, u"Home"}, {0x25, u"Left"},
    {0x26, u"Up"}, {0x27, u"Right"}, {0x28, u"Down"}, {0x2D, u"Ins"}, {0x2E, u"Del"},
};

// Tries the table first, then digits and capital letters, then F-keys; for example 0x71 gives
// 0x71-0x6F=2, so "F2". Any other code gives an empty name, which ShortCutToText turns into empty
// text and TextToShortCut never matches.
WideString KeyName(uint16_t key) {
    for (const TKeyName& entry : kKeyNames)
        if (entry.key == key) return entry.name;
    // Digit and capital-letter key codes equal their character codes, so the name is the character
    // itself.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return WideString(1, char16_t(key));
    // The range 0x70 to 0x87 covers F1 to F24, since 0x87-0x6F is 24.
    if (key >= 0x70 && key <= 0x87) {
        WideString name = u"F";
        name += UTF8Decode(std::to_string(key - 0x6F));
        return name;
    }
    return {};
}

}  // namespace

// Replaces all three hooks at once, so a hook left empty in the argument clears the old one.
void SetActionDispatch(const TActionDispatch& dispatch) { Dispatch() = dispatch; }

const std::vector<TCustomActionList*>& ActionLists() { return Lists(); }

// ---------------------------------------------------------------------------------------------

bool TActionLink::IsCaptionLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
// Each of these only tests the action's type; TSpeedButtonActionLink overrides IsCheckedLinked
// with a stricter test.
bool TActionLink::IsCheckedLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
bool TActionLink::IsEnabledLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
bool TActionLink::IsHintLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
bool TActionLink::IsImageIndexLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
bool TActionLink::IsShortCutLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }
bool TActionLink::IsVisibleLinked() { return dynamic_cast<TCustomAction*>(Action()) != nullptr; }

// ---------------------------------------------------------------------------------------------

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// Returning early on the same list keeps the action's position. Otherwise the action leaves the
// old vector before joining the new one, so it is in at most one list.
void TContainedAction::SetActionList(TCustomActionList* list) {
    if (list == actionList_) return;
    if (actionList_) {
        auto& actions = actionList_->actions_;
        actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    }
    actionList_ = list;
    // Appends at the end, so a newly attached action's Index equals the list's former count.
    if (actionList_) actionList_->actions_.push_back(this);
}

// Linear search; -1 when there is no list or the action is not in it.
int TContainedAction::Index() const {
    if (!actionList_) return -1;
    auto& actions = actionList_->actions_;
    auto it = std::find(actions.begin(), actions.end(), this);
    return it == actions.end() ? -1 : static_cast<int>(it - actions.begin());
}

// The first step that reports handled stops the chain. For example, if the list's OnExecute sets
// handled, neither the application hook nor the action's own handler runs.
bool TContainedAction::Execute() {
    if (actionList_ && actionList_->ExecuteAction(this)) return true;
    if (Dispatch().Execute && Dispatch().Execute(this)) return true;
    if (TBasicAction::Execute()) return true;
    // The application message comes last; with that hook empty, an action nobody handled returns
    // false.
    return Dispatch().AppMessage && Dispatch().AppMessage(this);
}

// Same order as Execute but without the application-message step.
bool TContainedAction::Update() {
    if (actionList_ && actionList_->UpdateAction(this)) return true;
    if (Dispatch().Update && Dispatch().Update(this)) return true;
    return TBasicAction::Update();
}

// ---------------------------------------------------------------------------------------------

template <typename F>
void TCustomAction::ForEachLink(F f) {
    // A client may drop its link while being told; take the list first.
    std::vector<TActionLink*> links;
    // Links are gathered first, and clients that are not TActionLink are skipped.
    for (int i = 0; i < ClientCount(); ++i)
        if (auto* link = dynamic_cast<TActionLink*>(Clients(i))) links.push_back(link);
    for (TActionLink* link : links) f(*link);
}

// Each setter tells the clients before it stores the value, so that a client can still tell
// whether it showed the old value (and so follows the action).
void TCustomAction::SetCaption(const WideString& value) {
    // An equal value returns before clients are told and before Change; the other setters follow
    // the same pattern.
    if (value == caption_) return;
    ForEachLink([&](TActionLink& link) { link.SetCaption(value); });
    caption_ = value;
    Change();
}

void TCustomAction::SetChecked(bool value) {
    // checking_ makes a SetChecked call that a link makes back into this action while being told a
    // no-op.
    if (value == checked_ || checking_) return;
    checking_ = true;
    ForEachLink([&](TActionLink& link) { link.SetChecked(value); });
    checked_ = value;
    // Only checking to true affects the group, and only actions of the same list count. Example: A
    // and B in group 1 with B checked; A.SetChecked(true) calls B.SetChecked(false).
    if (value && groupIndex_ > 0 && ActionList()) {
        for (int i = 0; i < ActionList()->ActionCount(); ++i) {
            auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
            // The call passes false, so the other action does not go through its own group loop.
            if (other && other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
        }
    }
    checking_ = false;
    Change();
}

void TCustomAction::SetEnabled(bool value) {
    if (value == enabled_) return;
    ForEachLink([&](TActionLink& link) { link.SetEnabled(value); });
    enabled_ = value;
    Change();
}

void TCustomAction::SetHint(const WideString& value) {
    if (value == hint_) return;
    ForEachLink([&](TActionLink& link) { link.SetHint(value); });
    hint_ = value;
    Change();
}

void TCustomAction::SetImageIndex(int value) {
    if (value == imageIndex_) return;
    ForEachLink([&](TActionLink& link) { link.SetImageIndex(value); });
    imageIndex_ = value;
    Change();
}

void TCustomAction::SetShortCut(TShortCut value) {
    if (value == shortCut_) return;
    ForEachLink([&](TActionLink& link) { link.SetShortCut(value); });
    shortCut_ = value;
    Change();
}

void TCustomAction::SetVisible(bool value) {
    if (value == visible_) return;
    ForEachLink([&](TActionLink& link) { link.SetVisible(value); });
    visible_ = value;
    Change();
}

// Clearing checked_ first keeps SetChecked(true) from returning early, so the links are told again
// and the group's other checked actions are unchecked.
void TCustomAction::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    // A checked action that joins a group unchecks the others of the group.
    if (checked_ && groupIndex_ > 0) {
        checked_ = false;
        SetChecked(true);
    }
}

bool TCustomAction::Execute() {
    // Update may disable the action first, so an action with no handler returns false here without
    // toggling.
    Update();
    if (!enabled_) return false;
    // Toggles before dispatch, so the handlers already see the new Checked.
    if (autoCheck_) SetChecked(!checked_);
    return TContainedAction::Execute();
}

bool TCustomAction::Update() {
    bool handled = TContainedAction::Update();
    // Only ever disables: an action its program disabled stays so while it has a handler.
    if (!handled && disableIfNoHandler_ && !OnExecute) SetEnabled(false);
    return handled;
}

// ---------------------------------------------------------------------------------------------

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) { Lists().push_back(this); }

TCustomActionList::~TCustomActionList() {
    // Clears each action's back pointer so the action's later SetActionList or destructor does not
    // reach into this destroyed list.
    for (TContainedAction* action : actions_) action->actionList_ = nullptr;
    actions_.clear();
    auto& lists = Lists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    if (OnExecute) OnExecute(action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    if (OnUpdate) OnUpdate(action, handled);
    return handled;
}

void TCustomActionList::UpdateActions() {
    // Iterates over a copy because an update handler may move actions out of the list; the
    // membership test skips those already removed.
    std::vector<TContainedAction*> actions = actions_;
    for (TContainedAction* action : actions)
        if (std::find(actions_.begin(), actions_.end(), action) != actions_.end()) action->Update();
}

bool TCustomActionList::IsShortCut(TShortCut shortCut) {
    // A shortcut of 0 never matches, even against actions that have no shortcut.
    if (shortCut == 0) return false;
    for (TContainedAction* action : actions_) {
        auto* custom = dynamic_cast<TCustomAction*>(action);
        if (!custom || custom->ShortCut() != shortCut) continue;
        custom->Update();
        // The first action with this shortcut decides: if it is disabled or hidden the result is
        // false, and later actions are not tried.
        return custom->Enabled() && custom->Visible() && custom->Execute();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

TShortCut ShortCut(uint16_t key, uint8_t shift) {
    // The high byte holds the modifier bits, so a key code above 0xFF cannot be packed and gives
    // 0.
    if (key & 0xFF00) return 0;
    TShortCut result = key;
    // Shift bit 1 maps to scShift, bit 4 to scCtrl and bit 2 to scAlt; for example key 'O' (0x4F)
    // with shift 4 gives 0x404F.
    if (shift & 1) result |= scShift;
    if (shift & 4) result |= scCtrl;
    if (shift & 2) result |= scAlt;
    return result;
}

WideString ShortCutToText(TShortCut shortCut) {
    // Unnamed keys give empty text and their modifiers are dropped; 0x404F gives "Ctrl+O".
    // Prefixes always come in the order Shift, Ctrl, Alt.
    WideString name = KeyName(uint16_t(shortCut & 0xFF));
    if (name.empty()) return {};
    WideString prefix;
    if (shortCut & scShift) prefix += u"Shift+";
    if (shortCut & scCtrl) prefix += u"Ctrl+";
    if (shortCut & scAlt) prefix += u"Alt+";
    return prefix + name;
}

TShortCut TextToShortCut(const WideString& text) {
    WideString rest = text;
    TShortCut modifiers = 0;
    // Modifier prefixes in any order, without regard to case.
    static const std::pair<const char16_t*, TShortCut> kModifiers[] = {
        {u"SHIFT+", scShift}, {u"CTRL+", scCtrl}, {u"ALT+", scAlt}};
    // Passes repeat until one removes nothing, so prefixes are accepted in any order. A prefix
    // must be followed by at least one character, so text that is only "Ctrl+" is left in rest and
    // matches no key.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, flag] : kModifiers) {
            WideString p = prefix;
            if (rest.size() > p.size() && WideUpperCase(rest.substr(0, p.size())) == p) {
                modifiers |= flag;
                rest = rest.substr(p.size());
                found = true;
            }
        }
    }
    if (rest.empty()) return 0;
    WideString upper = WideUpperCase(rest);
    // Tries every byte code and compares upper-cased names; "shift+f1" leaves "F1", which matches
    // 0x70, so the result is 0x2070.
    for (uint16_t key = 1; key < 0x100; ++key) {
        WideString name = KeyName(key);
        if (!name.empty() && WideUpperCase(name) == upper) return TShortCut(key | modifiers);
    }
    return 0;
}
