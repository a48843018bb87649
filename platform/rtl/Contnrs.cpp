/*
 * Keeps component pointers in order and registers a private notifier component for the free
 * notifications of each non-null entry; when a watched component is freed elsewhere, the notifier
 * erases its entries. Delete and Extract stop watching a component only once its last entry is
 * gone, and Delete of an owning list then frees it. The destructor clears the list before dropping
 * the notifier.
 */
#include "Contnrs.h"

#include <algorithm>

// Receives the free notifications of the listed components.
class TComponentList::TNotifier : public TComponent {
public:
    explicit TNotifier(TComponentList& list) : list_(list) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != TOperation::opRemove) return;
        auto& items = list_.items_;
        // Erases every entry of the freed component, not just the first, since the list may hold
        // it more than once.
        items.erase(std::remove(items.begin(), items.end(), component), items.end());
    }

private:
    TComponentList& list_;
};

TComponentList::TComponentList(bool ownsObjects) : notifier_(std::make_unique<TNotifier>(*this)), owns_(ownsObjects) {}

TComponentList::~TComponentList() {
    // Clear must run while notifier_ still exists, because Delete passes it to
    // RemoveFreeNotification.
    Clear();
    notifier_.reset();
}

TComponent* TComponentList::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[static_cast<size_t>(index)];
}

int TComponentList::Add(TComponent* component) {
    Insert(Count(), component);
    return Count() - 1;
}

void TComponentList::Insert(int index, TComponent* component) {
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, component);
    if (component) component->FreeNotification(notifier_.get());
}

int TComponentList::IndexOf(const TComponent* component) const {
    auto it = std::find(items_.begin(), items_.end(), component);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TComponentList::Delete(int index) {
    TComponent* component = Items(index);
    items_.erase(items_.begin() + index);
    // The same component may stand in the list more than once: keep watching it while it does.
    if (component && IndexOf(component) < 0) {
        component->RemoveFreeNotification(notifier_.get());
        if (owns_) delete component;
    }
}

int TComponentList::Remove(TComponent* component) {
    int index = IndexOf(component);
    if (index >= 0) Delete(index);
    return index;
}

TComponent* TComponentList::Extract(TComponent* component) {
    int index = IndexOf(component);
    if (index < 0) return nullptr;
    // Unlike Delete, only the first entry goes, and the component is never freed, even by an
    // owning list.
    items_.erase(items_.begin() + index);
    if (component && IndexOf(component) < 0) component->RemoveFreeNotification(notifier_.get());
    return component;
}

// Deleting from the back means no erase has later entries to shift.
void TComponentList::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}
