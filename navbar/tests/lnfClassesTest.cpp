/*
 * Tests TlnfComponentCollection through a TestParent that owns one collection of TestItem on a
 * form. The fixture records each OnChange as an item and action pair, and the tests check that
 * sequence.
 */
#include <gtest/gtest.h>

#include "navbar/lnfClasses.h"

namespace {

class TestItem;

// A parent control with one collection of TestItem.
class TestParent : public TComponent {
public:
    explicit TestParent(TComponent* owner);
    std::unique_ptr<TlnfComponentCollection> items;
};

class TestItem : public TlnfComponentCollectionItem {
public:
    using TlnfComponentCollectionItem::TlnfComponentCollectionItem;

protected:
    TlnfComponentCollection* GetCollectionFromParent(TComponent* parent) override {
        return static_cast<TestParent*>(parent)->items.get();
    }
};

class OtherItem : public TlnfComponentCollectionItem {
public:
    using TlnfComponentCollectionItem::TlnfComponentCollectionItem;

protected:
    TlnfComponentCollection* GetCollectionFromParent(TComponent*) override { return nullptr; }
};

TestParent::TestParent(TComponent* owner)
    : TComponent(owner), items(std::make_unique<TlnfComponentCollection>(this, ItemClassOf<TestItem>())) {}

struct CollectionFixture : ::testing::Test {
    // Declared first: the form's items still report while the form frees them.
    std::vector<std::pair<TlnfComponentCollectionItem*, int>> changes;
    TComponent form;
    TestParent* parent = new TestParent(&form);   // owned by the form
    void SetUp() override {
        parent->items->OnChange = [this](TlnfComponentCollection*, TlnfComponentCollectionItem* item, int action) {
            changes.emplace_back(item, action);
        };
    }
};

// IDs count up and are never reused: a, b and c get 0, 1 and 2, and after b is deleted d gets 3.
// Deleting an item takes it out of its collection and reports ccItemRemoved. Moving c to index 0
// keeps its ID and reports one ccChanged with no item.
TEST_F(CollectionFixture, ItemsAreOwnedByTheFormAndNumberedWithoutReuse) {
    auto* a = parent->items->Add();
    auto* b = parent->items->Add();
    auto* c = parent->items->Add();
    EXPECT_EQ(a->Owner(), &form);
    EXPECT_EQ(a->GetParentComponent(), parent);
    EXPECT_TRUE(a->HasParent());
    delete b;
    EXPECT_EQ(parent->items->Count(), 2);
    auto* d = parent->items->Add();
    EXPECT_EQ(d->ID(), 3);
    EXPECT_EQ(c->Index(), 1);
    c->SetIndex(0);
    EXPECT_EQ(parent->items->Items(0), c);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ((std::vector<std::pair<TlnfComponentCollectionItem*, int>>{
                  {a, ccItemAdded}, {b, ccItemAdded}, {c, ccItemAdded}, {b, ccItemRemoved}, {d, ccItemAdded},
                  {nullptr, ccChanged}}),
              changes);
}

// The collection was made for TestItem. An OtherItem handed to it stays outside and nothing is
// reported, and SetIndex on an item without a collection does nothing.
TEST_F(CollectionFixture, ForeignItemsAreRefused) {
    OtherItem other(&form);
    other.SetCollection(parent->items.get());
    EXPECT_EQ(parent->items->Count(), 0);
    EXPECT_EQ(other.Collection(), nullptr);
    EXPECT_TRUE(changes.empty());
    other.SetIndex(3);   // no collection: nothing
}

// Clear reports nothing on an empty collection. On a filled one it reports a single ccChanged, not
// one removal per item, and the items leave the form too. An add made between BeginUpdate and
// EndUpdate(false) is not reported at all.
TEST_F(CollectionFixture, ClearReportsOnceAndUpdatesHoldReports) {
    parent->items->Clear();
    EXPECT_TRUE(changes.empty());
    parent->items->Add();
    parent->items->Add();
    changes.clear();
    parent->items->Clear();
    EXPECT_EQ(changes, (std::vector<std::pair<TlnfComponentCollectionItem*, int>>{{nullptr, ccChanged}}));
    EXPECT_EQ(form.ComponentCount(), 1);   // only the parent is left
    changes.clear();
    parent->items->BeginUpdate();
    parent->items->Add();
    parent->items->EndUpdate(false);
    EXPECT_TRUE(changes.empty());
}

// Clear frees the objects it holds, and so does the list's destruction: two are freed by Clear and
// the third at the closing brace.
TEST(lnfObjectList, ClearFreesItsObjects) {
    struct Counted : TObject {
        int* count;
        explicit Counted(int* c) : count(c) {}
        ~Counted() override { ++*count; }
    };
    int freed = 0;
    {
        TlnfObjectList list;
        list.Add(std::make_unique<Counted>(&freed));
        list.Add(std::make_unique<Counted>(&freed));
        list.Clear();
        EXPECT_EQ(freed, 2);
        list.Add(std::make_unique<Counted>(&freed));
    }
    EXPECT_EQ(freed, 3);
}

}  // namespace
