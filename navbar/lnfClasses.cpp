/*
 * Gives the look-and-feel classes their shared behaviour: a design-time link refresh on load, an
 * owning object list, and a collection whose items are themselves components. An item joins or
 * leaves a collection only through SetCollection, which calls InsertItem or RemoveItem; those set
 * the item's back pointer, assign IDs and report. ReportChange reaches Update, and so OnChange,
 * only while the update count is zero. Clear, Assign and the destructor therefore bracket their
 * work so that at most one change is reported at the end.
 */
#include "navbar/lnfClasses.h"

#include <algorithm>

void TlnfComponent::Loaded() {
    TComponent::Loaded();
    const TComponentState state = ComponentState();
    // Runs only at design time, for a component that has an owner and is not being torn down.
    if (!(state & csDesigning) || (state & csDestroying) || !Owner()) return;
    std::vector<TComponent*> list;
    CollectFakeLinks(list);
    // Slots past the end of the collected list become null and extra entries are dropped: a list
    // of one link gives link, null, null.
    for (int i = 0; i < kFakeLinkCount; ++i) links_[i] = size_t(i) < list.size() ? list[size_t(i)] : nullptr;
}

void TlnfObjectList::Clear() {
    // Freed from the first upwards, then emptied.
    for (auto& item : items_) item.reset();
    items_.clear();
}

TlnfComponentCollectionItem::~TlnfComponentCollectionItem() {
    Destroying();
    SetCollection(nullptr);
}

void TlnfComponentCollectionItem::SetCollection(TlnfComponentCollection* collection) {
    // collection_ is not written here; RemoveItem clears it and InsertItem sets it, so an item the
    // new collection refuses ends up with no collection.
    if (collection == collection_) return;
    if (collection_) collection_->RemoveItem(this);
    if (collection) collection->InsertItem(this);
}

int TlnfComponentCollectionItem::Index() const {
    if (!collection_) return -1;
    auto& items = collection_->items_;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TlnfComponentCollectionItem::SetIndex(int index) {
    int current = Index();
    // An item outside any collection, or already at that index, is left alone.
    if (current < 0 || current == index) return;
    collection_->MoveItem(this, index);
    Changed(true);
}

void TlnfComponentCollectionItem::Changed(bool allItems) {
    if ((ComponentState() & csDestroying) || !collection_) return;
    // A null item tells listeners that the whole collection changed.
    collection_->ReportChange(allItems ? nullptr : this, ccChanged);
}

TComponent* TlnfComponentCollectionItem::GetParentComponent() const {
    return collection_ ? collection_->ParentComponent() : TComponent::GetParentComponent();
}

void TlnfComponentCollectionItem::SetParentComponent(TComponent* parent) {
    SetCollection(GetCollectionFromParent(parent));
}

TlnfComponentCollection::TlnfComponentCollection(TComponent* parentComponent, TlnfItemClass itemClass)
    : parentComponent_(parentComponent), itemClass_(std::move(itemClass)) {}

TlnfComponentCollection::~TlnfComponentCollection() {
    // Starting at 1 keeps the count above zero through Clear, whose own pair takes it from 1 to 2
    // and back to 1, so destruction raises no change event.
    updateCount_ = 1;
    Clear();
}

TlnfComponentCollectionItem* TlnfComponentCollection::Add() {
    TComponent* owner = parentComponent_ ? parentComponent_->Owner() : nullptr;
    TlnfComponentCollectionItem* item = itemClass_.Create(owner);
    item->SetParentComponent(parentComponent_);
    // An item the parent's collection did not take would belong to nobody: it is not kept.
    if (item->Collection() != this) {
        if (!owner) delete item;
        return nullptr;
    }
    SetItemName(item);
    return item;
}

void TlnfComponentCollection::InsertItem(TlnfComponentCollectionItem* item) {
    // An item of the wrong class is refused silently and keeps its previous collection_.
    if (!itemClass_.IsInstance(item)) return;
    items_.push_back(item);
    item->collection_ = this;
    // IDs count up from 0 in each collection and are not reused after an item leaves.
    item->id_ = nextID_++;
    Notify(item, ccItemAdded);
    ReportChange(item, ccItemAdded);
}

void TlnfComponentCollection::RemoveItem(TlnfComponentCollectionItem* item) {
    // Notify fires whatever the update count is; only ReportChange is held back by BeginUpdate.
    Notify(item, ccItemRemoving);
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Notify(item, ccItemRemoved);
    ReportChange(item, ccItemRemoved);
}

void TlnfComponentCollection::MoveItem(TlnfComponentCollectionItem* item, int index) {
    // With 5 items, an index of 9 moves the item to the end, position 4.
    index = std::clamp(index, 0, Count() - 1);
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    items_.insert(items_.begin() + index, item);
}

void TlnfComponentCollection::ReportChange(TlnfComponentCollectionItem* item, int action) {
    if (updateCount_ == 0) Update(item, action);
}

void TlnfComponentCollection::Clear() {
    if (items_.empty()) return;
    BeginUpdate();
    try {
        // Each item removes itself from the list as it is destroyed (and from its owner).
        while (!items_.empty()) delete items_.back();
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TlnfComponentCollection::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TlnfComponentCollection*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        // Clear runs inside this outer update, so its EndUpdate only lowers the count; the single
        // ccChanged comes from the EndUpdate below.
        Clear();
        for (TlnfComponentCollectionItem* sourceItem : other->items_)
            if (TlnfComponentCollectionItem* item = Add()) item->Assign(*sourceItem);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TlnfComponentCollection::EndUpdate(bool force) {
    --updateCount_;
    // The whole-collection ccChanged is passed on only once the count is back at zero.
    if (force) ReportChange(nullptr, ccChanged);
}

// Returns its argument unchanged.
std::string GetResourceText(const std::string& resourceString) { return resourceString; }
