// Base classes of the look-and-feel library and the navigation bar: a persistent object with an
// owner, a component with three design-time link properties, an owning object list, and a
// collection of form-owned components that keeps their order and reports changes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "rtl/Classes.h"

class TlnfInterfacedPersistent : public TPersistent {
public:
    explicit TlnfInterfacedPersistent(TPersistent* owner) : owner_(owner) {}
    TPersistent* GetOwner() const { return owner_; }
    std::string ClassName() const override { return "TlnfInterfacedPersistent"; }

private:
    TPersistent* owner_;
};

class TlnfComponent : public TComponent {
public:
    static constexpr int kFakeLinkCount = 3;
    explicit TlnfComponent(TComponent* owner = nullptr) : TComponent(owner) {}
    std::string ClassName() const override { return "TlnfComponent"; }
    TComponent* FakeComponentLink(int index) const { return links_[index]; }
    void SetFakeComponentLink(int index, TComponent* link) { links_[index] = link; }
    // At design time the links are refreshed from CollectFakeLinks; at run time nothing happens.
    void Loaded() override;

protected:
    virtual void CollectFakeLinks(std::vector<TComponent*>& list) { (void)list; }

private:
    TComponent* links_[kFakeLinkCount] = {nullptr, nullptr, nullptr};
};

// A list that frees its objects (first to last) when cleared or destroyed.
class TlnfObjectList {
public:
    TlnfObjectList() = default;
    ~TlnfObjectList() { Clear(); }
    TlnfObjectList(const TlnfObjectList&) = delete;
    TlnfObjectList& operator=(const TlnfObjectList&) = delete;
    int Add(std::unique_ptr<TObject> object) { items_.push_back(std::move(object)); return Count() - 1; }
    int Count() const { return int(items_.size()); }
    TObject* Items(int index) const { return items_.at(size_t(index)).get(); }
    void Clear();

private:
    std::vector<std::unique_ptr<TObject>> items_;
};

class TlnfComponentCollection;

class TlnfComponentCollectionItem : public TComponent {
public:
    explicit TlnfComponentCollectionItem(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TlnfComponentCollectionItem() override;
    std::string ClassName() const override { return "TlnfComponentCollectionItem"; }

    TlnfComponentCollection* Collection() const { return collection_; }
    virtual void SetCollection(TlnfComponentCollection* collection);
    int32_t ID() const { return id_; }
    int Index() const;
    virtual void SetIndex(int index);
    virtual std::string DisplayName() const { return Name(); }
    // Reports a change of this item (or of all items) to the collection.
    void Changed(bool allItems);

    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return GetParentComponent() != nullptr; }
    void SetParentComponent(TComponent* parent) override;

protected:
    // The collection of parent that items of this class belong to.
    virtual TlnfComponentCollection* GetCollectionFromParent(TComponent* parent) = 0;

private:
    friend class TlnfComponentCollection;
    TlnfComponentCollection* collection_ = nullptr;
    int32_t id_ = 0;
};

// The class of the items a collection accepts: how to make one and how to recognise one.
struct TlnfItemClass {
    std::function<TlnfComponentCollectionItem*(TComponent* owner)> Create;
    std::function<bool(const TComponent* item)> IsInstance;
};

template <typename T>
TlnfItemClass ItemClassOf() {
    return {[](TComponent* owner) -> TlnfComponentCollectionItem* { return new T(owner); },
            [](const TComponent* item) { return dynamic_cast<const T*>(item) != nullptr; }};
}

// Action codes of collection changes.
enum : int { ccItemAdded = 0, ccChanged = 1, ccItemRemoving = 2, ccItemRemoved = 3 };

class TlnfComponentCollection : public TPersistent {
public:
    using TChangeEvent = std::function<void(TlnfComponentCollection* sender, TlnfComponentCollectionItem* item, int action)>;

    TlnfComponentCollection(TComponent* parentComponent, TlnfItemClass itemClass);
    ~TlnfComponentCollection() override;
    TlnfComponentCollection(const TlnfComponentCollection&) = delete;
    TlnfComponentCollection& operator=(const TlnfComponentCollection&) = delete;
    std::string ClassName() const override { return "TlnfComponentCollection"; }

    // A new item owned by the parent component's owner (so the form owns and streams it).
    TlnfComponentCollectionItem* Add();
    void Clear();
    void Assign(const TPersistent& source) override;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate(bool force = true);
    int Count() const { return int(items_.size()); }
    TlnfComponentCollectionItem* Items(int index) const { return items_.at(size_t(index)); }
    TComponent* ParentComponent() const { return parentComponent_; }
    int32_t NextID() const { return nextID_; }
    int32_t UpdateCount() const { return updateCount_; }

    TChangeEvent OnChange;

protected:
    virtual void Notify(TlnfComponentCollectionItem* item, int action) { (void)item; (void)action; }
    virtual void SetItemName(TlnfComponentCollectionItem* item) { (void)item; }
    virtual void Update(TlnfComponentCollectionItem* item, int action) {
        if (OnChange) OnChange(this, item, action);
    }

private:
    friend class TlnfComponentCollectionItem;
    void InsertItem(TlnfComponentCollectionItem* item);
    void RemoveItem(TlnfComponentCollectionItem* item);
    void MoveItem(TlnfComponentCollectionItem* item, int index);
    void ReportChange(TlnfComponentCollectionItem* item, int action);

    TComponent* parentComponent_;
    TlnfItemClass itemClass_;
    std::vector<TlnfComponentCollectionItem*> items_;
    int32_t nextID_ = 0;
    int32_t updateCount_ = 0;
};

// The text of one of the library's resource strings, as stored.
std::string GetResourceText(const std::string& resourceString);
