// Lists of components that notice when one of their components is freed elsewhere.
#pragma once

#include <memory>
#include <vector>

#include "Classes.h"

// Holds components in order; a component freed by anyone else leaves the list at once. An owning
// list frees its components when they are deleted from it or when the list goes.
class TComponentList : public TObject {
public:
    explicit TComponentList(bool ownsObjects = true);
    ~TComponentList() override;
    TComponentList(const TComponentList&) = delete;
    TComponentList& operator=(const TComponentList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TComponent* Items(int index) const;
    int Add(TComponent* component);
    void Insert(int index, TComponent* component);
    int IndexOf(const TComponent* component) const;
    // Takes the entry out, freeing the component when the list owns it.
    void Delete(int index);
    int Remove(TComponent* component);
    // Takes the component out without freeing it.
    TComponent* Extract(TComponent* component);
    void Clear();
    bool OwnsObjects() const { return owns_; }
    std::string ClassName() const override { return "TComponentList"; }

private:
    class TNotifier;
    std::unique_ptr<TNotifier> notifier_;
    std::vector<TComponent*> items_;
    bool owns_;
};
