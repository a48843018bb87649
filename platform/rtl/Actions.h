// The base of actions and of the links that tie controls and menu items to them: an action holds
// what its clients show and do, and every change reaches each client through its link.
#pragma once

#include <vector>

#include "Classes.h"

class TBasicActionLink;

class TBasicAction : public TComponent {
public:
    explicit TBasicAction(TComponent* owner = nullptr) : TComponent(owner) {}
    // Clients still linked lose their action (their links point nowhere afterwards).
    ~TBasicAction() override;

    // Runs OnExecute; true when it was assigned. Derived actions try their list and the
    // application first.
    virtual bool Execute();
    // Runs OnUpdate; true when it was assigned.
    virtual bool Update();
    // The component that executed the action last (a menu item, a button), or nullptr.
    TComponent* ActionComponent() const { return actionComponent_; }
    void SetActionComponent(TComponent* component);

    int ClientCount() const { return static_cast<int>(clients_.size()); }
    TBasicActionLink* Clients(int index) const { return clients_.at(static_cast<size_t>(index)); }

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    // Runs after any property changed (clients are told property by property, see TActionLink).
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TBasicAction"; }

protected:
    virtual void Change();
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TBasicActionLink;
    void RegisterChanges(TBasicActionLink* link);
    void UnRegisterChanges(TBasicActionLink* link);

    std::vector<TBasicActionLink*> clients_;
    TComponent* actionComponent_ = nullptr;
};

// Owned by its client (a control or a menu item); follows the action's changes.
class TBasicActionLink : public TObject {
public:
    explicit TBasicActionLink(TObject* client) : client_(client) {}
    ~TBasicActionLink() override;
    TBasicActionLink(const TBasicActionLink&) = delete;
    TBasicActionLink& operator=(const TBasicActionLink&) = delete;

    TBasicAction* Action() const { return action_; }
    virtual void SetAction(TBasicAction* action);
    // Executes the action for a component (recorded as its ActionComponent); false when there
    // is no action or nothing handled it.
    virtual bool Execute(TComponent* component = nullptr);
    virtual bool Update();
    TObject* Client() const { return client_; }
    std::string ClassName() const override { return "TBasicActionLink"; }
    TNotifyEvent OnChange;

protected:
    // Called by a client that wants its link told of a change: by default calls OnChange.
    virtual void Change() { if (OnChange) OnChange(action_); }
    virtual bool IsOnExecuteLinked() { return true; }
    virtual void SetOnExecute(const TNotifyEvent&) {}

private:
    friend class TBasicAction;
    TObject* client_;
    TBasicAction* action_ = nullptr;
};
