// Actions: named commands with a caption, hint, shortcut, image and checked/enabled/visible state,
// which every linked control and menu item shows and runs. Action lists group them and update
// them when the application is idle.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/Actions.h"
#include "rtl/Classes.h"

// A key with its modifiers: the key code in the low byte, scShift/scCtrl/scAlt above it.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

class TCustomActionList;

// The link of a client to a TCustomAction: one setter per property the action pushes, and the
// test of whether the client still follows that property.
class TActionLink : public TBasicActionLink {
public:
    using TBasicActionLink::TBasicActionLink;
    std::string ClassName() const override { return "TActionLink"; }
    // True when the action is a TCustomAction (the client's own value is compared by clients
    // that can tell).
    virtual bool IsCaptionLinked();
    virtual bool IsCheckedLinked();
    virtual bool IsEnabledLinked();
    virtual bool IsHintLinked();
    virtual bool IsImageIndexLinked();
    virtual bool IsShortCutLinked();
    virtual bool IsVisibleLinked();
    bool IsOnExecuteLinked() override { return Action() != nullptr; }
    virtual void SetCaption(const WideString& value) { (void)value; }
    virtual void SetChecked(bool value) { (void)value; }
    virtual void SetEnabled(bool value) { (void)value; }
    virtual void SetHint(const WideString& value) { (void)value; }
    virtual void SetImageIndex(int value) { (void)value; }
    virtual void SetShortCut(TShortCut value) { (void)value; }
    virtual void SetVisible(bool value) { (void)value; }
    void SetOnExecute(const TNotifyEvent& value) override { (void)value; }
};

// An action that may belong to an action list (which is its parent, not necessarily its owner).
class TContainedAction : public TBasicAction {
public:
    explicit TContainedAction(TComponent* owner = nullptr) : TBasicAction(owner) {}
    ~TContainedAction() override;
    TCustomActionList* ActionList() const { return actionList_; }
    void SetActionList(TCustomActionList* list);
    int Index() const;
    const std::string& Category() const { return category_; }
    void SetCategory(const std::string& value) { category_ = value; }
    // The list's OnExecute may handle it first, then the application, then OnExecute.
    bool Execute() override;
    bool Update() override;
    std::string ClassName() const override { return "TContainedAction"; }

private:
    friend class TCustomActionList;
    TCustomActionList* actionList_ = nullptr;
    std::string category_;
};

class TCustomAction : public TContainedAction {
public:
    explicit TCustomAction(TComponent* owner = nullptr) : TContainedAction(owner) {}

    const WideString& Caption() const { return caption_; }
    void SetCaption(const WideString& value);
    bool Checked() const { return checked_; }
    // Checking an action of a group (GroupIndex > 0) unchecks the others of its list's group.
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    const WideString& Hint() const { return hint_; }
    void SetHint(const WideString& value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int value) { helpContext_ = value; }
    // Disables the action when an update finds it without OnExecute and nothing handled it.
    bool DisableIfNoHandler() const { return disableIfNoHandler_; }
    void SetDisableIfNoHandler(bool value) { disableIfNoHandler_ = value; }

    // AutoCheck toggles Checked first; an enabled action runs.
    bool Execute() override;
    bool Update() override;
    std::string ClassName() const override { return "TCustomAction"; }

private:
    template <typename F>
    void ForEachLink(F f);

    WideString caption_;
    WideString hint_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool autoCheck_ = false;
    bool disableIfNoHandler_ = true;
    int imageIndex_ = -1;
    int groupIndex_ = 0;
    int helpContext_ = 0;
    TShortCut shortCut_ = 0;
    bool checking_ = false;
};

class TAction : public TCustomAction {
public:
    explicit TAction(TComponent* owner = nullptr) : TCustomAction(owner) { SetDisableIfNoHandler(true); }
    std::string ClassName() const override { return "TAction"; }
};

// Executed when the application's hint changes, so that a status line can show it. Nothing
// handles it by default.
class THintAction : public TCustomAction {
public:
    explicit THintAction(TComponent* owner = nullptr) : TCustomAction(owner) { SetDisableIfNoHandler(false); }
    std::string ClassName() const override { return "THintAction"; }
};

using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;

class TCustomActionList : public TComponent {
public:
    explicit TCustomActionList(TComponent* owner = nullptr);
    ~TCustomActionList() override;
    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TContainedAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }
    // Runs the list's OnExecute; true when it said handled.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);
    // Updates every action of the list (the application does this when idle).
    void UpdateActions();
    // Dispatches a shortcut to the enabled action that has it; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    TActionEvent OnExecute;
    TActionEvent OnUpdate;
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TCustomActionList"; }

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> actions_;
};

class TActionList : public TCustomActionList {
public:
    using TCustomActionList::TCustomActionList;
    std::string ClassName() const override { return "TActionList"; }
};

// Every action list that exists, for the application's idle update and shortcut dispatch.
const std::vector<TCustomActionList*>& ActionLists();

// Keys and shortcuts as the menus show them ("Ctrl+O", "Shift+F1", "Del").
TShortCut ShortCut(uint16_t key, uint8_t shift);
WideString ShortCutToText(TShortCut shortCut);
// "" and unknown texts give 0.
TShortCut TextToShortCut(const WideString& text);

// The application's part in running actions: asked after the action list and before the
// action's own handler (execute), and last of all with CM_ACTIONEXECUTE (appMessage). Set by
// TApplication so that this unit does not depend on it.
struct TActionDispatch {
    std::function<bool(TBasicAction* action)> Execute;
    std::function<bool(TBasicAction* action)> Update;
    std::function<bool(TBasicAction* action)> AppMessage;
};
void SetActionDispatch(const TActionDispatch& dispatch);
