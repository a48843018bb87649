/*
 * Keeps actions and links pointing at each other: a link registers in its action's client list,
 * and whichever side is destroyed first clears the other's reference. Free notification lets an
 * action forget a freed ActionComponent, and link Execute sets that component just for the
 * handler's run.
 */
#include "Actions.h"

#include <algorithm>

TBasicAction::~TBasicAction() {
    // Clients keep their links; the links just stop pointing here.
    for (TBasicActionLink* link : clients_) link->action_ = nullptr;
    clients_.clear();
    if (actionComponent_) actionComponent_->RemoveFreeNotification(this);
}

bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::SetActionComponent(TComponent* component) {
    if (component == actionComponent_) return;
    if (actionComponent_) actionComponent_->RemoveFreeNotification(this);
    actionComponent_ = component;
    if (actionComponent_) actionComponent_->FreeNotification(this);
}

void TBasicAction::Change() {
    if (OnChange) OnChange(this);
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == actionComponent_) actionComponent_ = nullptr;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) {
    // A second registration of the same link is ignored, so each link appears in clients_ at most
    // once.
    if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

TBasicActionLink::~TBasicActionLink() {
    if (action_) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* action) {
    if (action == action_) return;
    if (action_) action_->UnRegisterChanges(this);
    action_ = action;
    if (action_) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component) {
    if (!action_) return false;
    action_->SetActionComponent(component);
    TBasicAction* action = action_;
    bool handled = action->Execute();
    // The handler may have freed the component; only reset what is still ours to reset.
    if (action_ == action) action->SetActionComponent(nullptr);
    return handled;
}

bool TBasicActionLink::Update() { return action_ && action_->Update(); }
