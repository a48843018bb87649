// Object model, lists, collections and string lists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// TPersistent

class TPoint3 : public TPersistent {
public:
    int x = 0;
    // Copies x only from another TPoint3. Any other source goes to the base Assign, which in the
    // test below hands the work to the source's AssignTo.
    void Assign(const TPersistent& source) override {
        if (auto* p = dynamic_cast<const TPoint3*>(&source)) { x = p->x; return; }
        TPersistent::Assign(source);
    }
    // The conversion error message uses this name, so it must stay "TPoint3" for the expected text
    // "Cannot assign a TPoint3 to a TScalar".
    std::string ClassName() const override { return "TPoint3"; }
};

// Knows how to put itself into a TPoint3, which does not know this class.
class TScalar : public TPersistent {
public:
    int value = 0;
    std::string ClassName() const override { return "TScalar"; }

protected:
    // This is the reverse path, taken when the destination's Assign does not recognise this
    // source. It writes value into a TPoint3's x. For any other destination it defers to the base,
    // which raises EConvertError.
    void AssignTo(TPersistent& dest) const override {
        if (auto* p = dynamic_cast<TPoint3*>(&dest)) { p->x = value; return; }
        TPersistent::AssignTo(dest);
    }
};

TEST(PersistentTest, AssignUsesTheSourcesAssignToAndFailsWithBothClassNames) {
    TPoint3 a, b;
    b.x = 7;
    // Both sides are TPoint3, so TPoint3::Assign copies x directly.
    a.Assign(b);
    EXPECT_EQ(a.x, 7);

    TScalar s;
    s.value = 42;
    a.Assign(s);   // TPoint3 does not know TScalar; TScalar::AssignTo does the work
    EXPECT_EQ(a.x, 42);

    try {
        // TScalar has no Assign override and TPoint3 has no AssignTo override, so both fallbacks
        // reach the base. The base throws, naming the source class first and then the destination.
        s.Assign(a);
        FAIL() << "expected EConvertError";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPoint3 to a TScalar");
    }
}

// ---------------------------------------------------------------------------------------------
// TComponent

class TLoggedComponent : public TComponent {
public:
    // The name is set after the base constructor has registered the component with its owner. log
    // must outlive the component, since the destructor writes to it.
    TLoggedComponent(TComponent* owner, std::string name, std::vector<std::string>* log)
        : TComponent(owner), log_(log) { SetName(std::move(name)); }
    // Logs the name when the destructor body runs, so the tests can read the order of destruction
    // from the log.
    ~TLoggedComponent() override { log_->push_back(Name()); }
    // Not owned. It is cleared by Notification when the component it points at is freed.
    TComponent* watched = nullptr;

protected:
    // The base handler runs first. Then the pointer is dropped when the watched component reports
    // opRemove, so it never points at a freed object.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == watched) watched = nullptr;
    }

private:
    std::vector<std::string>* log_;
};

TEST(ComponentTest, OwnerFreesItsComponentsLastFirstAndForgetsOnesFreedEarlier) {
    std::vector<std::string> log;
    auto owner = std::make_unique<TLoggedComponent>(nullptr, "Owner", &log);
    new TLoggedComponent(owner.get(), "A", &log);
    auto* b = new TLoggedComponent(owner.get(), "B", &log);
    new TLoggedComponent(owner.get(), "C", &log);
    // B1 is owned by B, not by the root, so it is freed when B is freed.
    new TLoggedComponent(b, "B1", &log);
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->FindComponent("b"), b);   // names match case-insensitively
    EXPECT_EQ(owner->FindComponent("missing"), nullptr);

    // Deleting A by hand takes it out of the owner's list. The count drops from 3 to 2 and B moves
    // to index 0.
    delete owner->FindComponent("A");   // freed by hand: leaves its owner's list
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), b);
    // Index 2 is now one past the last of two components.
    EXPECT_THROW(owner->Components(2), EListError);

    // Trace of the log: "A" was logged earlier. The root's own destructor body logs "Owner". The
    // base destructor then frees C (index 1) before B (index 0), and B logs itself before its base
    // frees B1.
    owner.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "Owner", "C", "B", "B1"}));
}

TEST(ComponentTest, InsertAndRemoveComponentMoveOwnership) {
    std::vector<std::string> log;
    TLoggedComponent first(nullptr, "First", &log);
    TLoggedComponent second(nullptr, "Second", &log);
    auto* child = new TLoggedComponent(&first, "Child", &log);
    // InsertComponent first takes child out of first's list, which is why first ends with no
    // components.
    second.InsertComponent(child);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(child->Owner(), &second);
    second.RemoveComponent(child);
    EXPECT_EQ(child->Owner(), nullptr);
    // After RemoveComponent no owner frees child. The unique_ptr takes it so it is freed exactly
    // once, before first and second.
    std::unique_ptr<TComponent> free(child);   // the caller owns it again
}

TEST(ComponentTest, FreeNotificationReachesTheWatcherWhicheverIsFreedFirst) {
    std::vector<std::string> log;
    {
        TLoggedComponent watcher(nullptr, "Watcher", &log);
        auto target = std::make_unique<TLoggedComponent>(nullptr, "Target", &log);
        watcher.watched = target.get();
        // Registers watcher to receive an opRemove Notification when target is freed, even though
        // neither owns the other.
        target->FreeNotification(&watcher);
        // Freeing target calls watcher's Notification, and that clears watched.
        target.reset();
        EXPECT_EQ(watcher.watched, nullptr);
    }
    {
        // The watcher goes first: the target must not call it later (ASan would catch that).
        auto target = std::make_unique<TLoggedComponent>(nullptr, "Target2", &log);
        auto watcher = std::make_unique<TLoggedComponent>(nullptr, "Watcher2", &log);
        watcher->watched = target.get();
        target->FreeNotification(watcher.get());
        // The watcher is freed first, so target must drop it from its notification list. Otherwise
        // target's own destruction on the next line would call into freed memory.
        watcher.reset();
        target.reset();
    }
    {
        // A removed notification is not sent.
        TLoggedComponent watcher(nullptr, "Watcher3", &log);
        auto target = std::make_unique<TLoggedComponent>(nullptr, "Target3", &log);
        watcher.watched = target.get();
        target->FreeNotification(&watcher);
        // Undoes the registration, so freeing target sends nothing and watched keeps its old
        // value. That value is only compared afterwards, never used.
        target->RemoveFreeNotification(&watcher);
        TComponent* before = watcher.watched;
        target.reset();
        EXPECT_EQ(watcher.watched, before);
    }
}

// ---------------------------------------------------------------------------------------------
// Lists

struct TTracked : TObject {
    TTracked(int id, std::vector<int>* freed) : id(id), freed(freed) {}
    // Records the id on destruction, if a vector was given, so the tests can see what was freed
    // and in which order.
    ~TTracked() override { if (freed) freed->push_back(id); }
    int id;
    std::vector<int>* freed;
};

TEST(ObjectListTest, OwningListFreesLastToFirstAndNonOwningFreesNothing) {
    std::vector<int> freed;
    {
        TObjectList<TTracked> list;
        // The default constructor makes an owning list, unlike the explicit false passed below.
        for (int i = 0; i < 4; ++i) list.Add(std::make_unique<TTracked>(i, &freed));
        // Deleting frees item 1 at once. The list then holds 0, 2, 3.
        list.Delete(1);
        EXPECT_EQ(freed, std::vector<int>{1});
        // Extract takes item 0 out without freeing it and hands ownership to the unique_ptr. The
        // list then holds 2, 3.
        std::unique_ptr<TTracked> kept = list.Extract(0);
        EXPECT_EQ(kept->id, 0);
        list.Add(std::make_unique<TTracked>(9, &freed));
        // The list is now 2, 3, 9. Clear frees from last to first, which appends 9, 3, 2 after the
        // earlier 1.
        list.Clear();
        EXPECT_EQ(freed, (std::vector<int>{1, 9, 3, 2}));
        EXPECT_EQ(list.Count(), 0);
    }
    // kept was declared after list, so it is destroyed first at the end of the block. The list was
    // already empty by then.
    EXPECT_EQ(freed.back(), 0);   // the extracted one, freed by its unique_ptr

    freed.clear();
    TTracked a(1, &freed), b(2, &freed);
    {
        // false makes the list non-owning. AddRef stores the raw pointers, and neither Delete nor
        // the destructor frees a or b, which live on the stack.
        TObjectList<TTracked> borrowed(false);
        borrowed.AddRef(&a);
        borrowed.AddRef(&b);
        borrowed.Delete(0);
    }
    EXPECT_TRUE(freed.empty());
}

TEST(ListTest, IndexErrorsNameTheIndex) {
    TList<TObject> list;
    TObject a, b, c;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    // Trace: Move(0, 2) turns a, b, c into b, c, a. Exchange(0, 1) then gives c, b, a.
    list.Move(0, 2);
    list.Exchange(0, 1);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], &a);
    try {
        // Count is 3, so 3 is the first invalid index. The message carries the index in
        // parentheses.
        list.Items(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Insert(-1, &a), EListError);
    // The destination 3 is out of range. The list is checked to keep all three entries, so nothing
    // is removed before the check.
    EXPECT_THROW(list.Move(0, 3), EListError);
    EXPECT_EQ(list.Count(), 3);   // a failed Move loses nothing
}

// ---------------------------------------------------------------------------------------------
// TCollection

class TNamedItem : public TCollectionItem {
public:
    std::string text;
    // TCollection::Assign relies on this to carry text into the copies; the copy below reads "c"
    // back. Any other source type falls through to the base.
    void Assign(const TPersistent& source) override {
        if (auto* item = dynamic_cast<const TNamedItem*>(&source)) { text = item->text; return; }
        TCollectionItem::Assign(source);
    }
};

TEST(CollectionTest, ItemsKnowTheirIndexAndLeaveWhenFreed) {
    // The collection builds each item through this factory. That is why the static_casts to
    // TNamedItem on Add and Insert hold.
    TCollection list([] { return std::make_unique<TNamedItem>(); });
    auto* a = static_cast<TNamedItem*>(list.Add());
    auto* c = static_cast<TNamedItem*>(list.Add());
    // Inserting at 1 places b between a and c, and c's Index shifts to 2.
    auto* b = static_cast<TNamedItem*>(list.Insert(1));
    a->text = "a"; b->text = "b"; c->text = "c";
    EXPECT_EQ(a->Collection(), &list);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(c->Index(), 2);
    // With three items, index 4 is out of range for Insert.
    EXPECT_THROW(list.Insert(4), EListError);

    // Freeing an item directly removes it from its collection. c's index drops from 2 to 1.
    delete b;
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(c->Index(), 1);

    TCollection copy([] { return std::make_unique<TNamedItem>(); });
    // The copy starts with one item. Assign replaces the contents rather than appending, so the
    // count is 2, not 3.
    copy.Add();
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(static_cast<TNamedItem*>(copy.Items(1))->text, "c");

    TPoint3 other;
    // A source that is not a collection is refused with EConvertError.
    EXPECT_THROW(copy.Assign(other), EConvertError);
    // Delete frees a, and c moves to index 0.
    list.Delete(0);
    EXPECT_EQ(list.Items(0), c);
}

// ---------------------------------------------------------------------------------------------
// Class references

struct TShape : TObject {
    virtual std::string Kind() const = 0;
};
struct TCircle : TShape { std::string Kind() const override { return "circle"; } };
struct TSquare : TShape { std::string Kind() const override { return "square"; } };

TEST(ClassRefTest, RegistryCreatesObjectsByClass) {
    // Each TClassRef is called with no arguments to make a new object of the concrete class it was
    // built from. The map therefore picks the class at run time by key.
    const std::map<int, TClassRef<TShape>> registry = {
        {1, ClassRef<TCircle, TShape>()},
        {2, ClassRef<TSquare, TShape>()},
    };
    EXPECT_EQ(registry.at(1)()->Kind(), "circle");
    EXPECT_EQ(registry.at(2)()->Kind(), "square");
}

// ---------------------------------------------------------------------------------------------
// TStringList

std::vector<std::string> Lines(const TStrings& list) {
    // Copies each entry through operator[], so a whole list can be compared with one EXPECT_EQ.
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

TEST(StringListTest, SortedListsFollowTheDuplicatesRule) {
    TStringList list;
    list.SetSorted(true);
    list.Add("pear");
    list.Add("Apple");
    list.Add("banana");
    // Add on a sorted list inserts at the sorted position, whatever the order of the calls.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Apple", "banana", "pear"}));

    // dupIgnore (the default): the existing index comes back, nothing is added.
    EXPECT_EQ(list.Add("APPLE"), 0);
    EXPECT_EQ(list.Count(), 3);

    // Under dupError, "Pear" equals the existing "pear" because comparison ignores case. The Add
    // therefore throws.
    list.SetDuplicates(TDuplicates::dupError);
    try {
        list.Add("Pear");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }

    list.SetDuplicates(TDuplicates::dupAccept);
    // Under dupAccept, "BANANA" is added next to "banana", and the count rises to 4.
    list.Add("BANANA");
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    // Find searches the sorted list. On a hit it returns the index of the first equal entry.
    EXPECT_TRUE(list.Find("banana", index));
    EXPECT_EQ(index, 1);   // the first of the equal entries
    // On a miss it returns false and sets index to the insertion point. "cherry" falls between the
    // b's and "pear", at 3. "zz" goes past the end, at 4, which equals Count.
    EXPECT_FALSE(list.Find("cherry", index));
    EXPECT_EQ(index, 3);   // where it would go
    EXPECT_FALSE(list.Find("zz", index));
    EXPECT_EQ(index, 4);
}

TEST(StringListTest, SortedListsRefuseOrderChangesWithoutLosingEntries) {
    TStringList list;
    list.SetCommaText("c,a,b");
    // Turning sorting on re-sorts the existing entries to a, b, c.
    list.SetSorted(true);
    // Every call that places an entry by position throws on a sorted list. Each throws before
    // changing anything, as the final check shows.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);
    EXPECT_THROW(list.Exchange(0, 2), EStringListError);
    EXPECT_THROW(list.Move(0, 2), EStringListError);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringListTest, CaseSensitiveSwitchChangesSearchAndReordersASortedList) {
    TStringList list;
    list.Add("Beta");
    list.Add("alpha");
    EXPECT_EQ(list.IndexOf("BETA"), 0);   // case-insensitive by default
    // Switching to case-sensitive changes what IndexOf matches from then on.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("BETA"), -1);
    EXPECT_EQ(list.IndexOf("Beta"), 0);

    TStringList sorted;
    sorted.SetSorted(true);
    sorted.SetDuplicates(TDuplicates::dupAccept);
    // Trace with case ignored: b is added; B equals b and goes before it, giving B, b; a goes
    // first; C goes last. The result is a, B, b, C.
    sorted.SetCommaText("b,B,a,C");
    EXPECT_EQ(sorted.CommaText(), "a,B,b,C");   // an equal one goes before the first match
    sorted.SetCaseSensitive(true);   // byte order: upper case first
    EXPECT_EQ(sorted.CommaText(), "B,C,a,b");
    // After the byte-order re-sort, "a" is at index 2 and "A" matches nothing.
    EXPECT_EQ(sorted.IndexOf("a"), 2);
    EXPECT_EQ(sorted.IndexOf("A"), -1);
}

TEST(StringListTest, ObjectsTravelWithTheirStrings) {
    TStringList list;
    // IntToObject stores an integer in an entry's object slot, and ObjectToInt reads it back. No
    // object is allocated in the test.
    list.AddObject("three", IntToObject(3));
    list.AddObject("one", IntToObject(1));
    list.AddObject("two", IntToObject(2));
    // The comparator gets the list and two indexes and returns a negative, zero or positive
    // result. Here it orders by the stored numbers 1, 2, 3, giving one, two, three.
    list.CustomSort([](TStringList& l, int a, int b) {
        return static_cast<int>(ObjectToInt(l.Objects(a)) - ObjectToInt(l.Objects(b)));
    });
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "two", "three"}));
    // Sort compares the strings instead, giving one, three, two. Each object moves with its
    // string, so index 1 holds 3.
    list.Sort();
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"one", "three", "two"}));
    EXPECT_EQ(ObjectToInt(list.Objects(1)), 3);
    // Trace: Exchange(0, 2) gives two, three, one. Move(0, 1) takes "two" out and reinserts it at
    // 1, giving three, two, one.
    list.Exchange(0, 2);
    list.Move(0, 1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(ObjectToInt(list.Objects(0)), 3);
    EXPECT_EQ(list.IndexOfObject(IntToObject(1)), 2);
    // Deleting index 1 leaves three, one. Inserting "zero" at 0 gives three entries, and the new
    // one has a null object.
    list.Delete(1);
    list.Insert(0, "zero");
    EXPECT_EQ(list.Objects(0), nullptr);
    // An out-of-range Delete raises the general EListError, not EStringListError.
    EXPECT_THROW(list.Delete(3), EListError);

    TStringList copy;
    // Assign copies the strings and the object pointers, so the same object values appear in both
    // lists.
    copy.Assign(list);
    EXPECT_EQ(Lines(copy), Lines(list));
    EXPECT_EQ(copy.Objects(1), list.Objects(1));
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(StringListTest, NamesAndValues) {
    TStringList list;
    // SetText splits this into four lines. The second line contains two '=' signs and the fourth
    // starts with '='.
    list.SetText("Width=100\nheight=20=x\nplain\n=empty name");
    EXPECT_EQ(list.Names(0), "Width");
    // A line with no '=' has an empty name.
    EXPECT_EQ(list.Names(2), "");
    // Names are matched ignoring case. The value is everything after the first '='.
    EXPECT_EQ(list.Values("width"), "100");
    EXPECT_EQ(list.Values("HEIGHT"), "20=x");   // the first '=' separates
    EXPECT_EQ(list.Values("plain"), "");
    EXPECT_EQ(list.IndexOfName("height"), 1);
    // An empty name matches only a line that starts with '=', not "plain", which has no '='.
    EXPECT_EQ(list.IndexOfName(""), 3);
    EXPECT_EQ(list.ValueFromIndex(3), "empty name");

    // The whole line is rewritten with the name as passed, so "Width" becomes "width".
    list.SetValues("width", "640");
    EXPECT_EQ(list[0], "width=640");
    // An unknown name is appended as a new line at the end.
    list.SetValues("depth", "8");
    EXPECT_EQ(list[4], "depth=8");
    // An empty value removes the line altogether, which brings the count back to 4.
    list.SetValues("height", "");
    EXPECT_EQ(list.IndexOfName("height"), -1);
    EXPECT_EQ(list.Count(), 4);
}

TEST(StringListTest, TextSplitsOnEveryLineBreakKind) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},   // CR CR is two breaks
        {"a\n\r", {"a", ""}},         // LF then CR: two breaks
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetText(c.text);
        // For each case: a trailing break adds no empty line; "\r\n" alone is one empty line; CR
        // LF counts as one break, but LF CR and CR CR count as two.
        EXPECT_EQ(Lines(list), c.lines) << "text: " << c.text;
    }
    TStringList list;
    list.SetText("x\ny");
    // Text ends every line with CRLF, the last one included.
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringListTest, CommaTextQuotesWhatWouldNotReadBack) {
    struct Case {
        std::vector<std::string> lines;
        const char* comma;
    };
    const Case cases[] = {
        {{"a", "b"}, "a,b"},
        {{"two words", "x,y", "say \"hi\""}, "\"two words\",\"x,y\",\"say \"\"hi\"\"\""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,"},
        {{"tab\there"}, "\"tab\there\""},
        {{"caf\xC3\xA9"}, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        TStringList list;
        for (const auto& s : c.lines) list.Add(s);
        // Items with a space, comma, quote or tab are quoted, with inner quotes doubled. Empty
        // items between or after others stay bare. A lone empty item is quoted. Non-ASCII bytes
        // need no quotes.
        EXPECT_EQ(list.CommaText(), c.comma);
        TStringList back;
        back.SetCommaText(c.comma);
        EXPECT_EQ(Lines(back), c.lines) << "comma text: " << c.comma;
    }
    TStringList list;
    // Unquoted text is trimmed and also split at inner spaces, so " a b " gives "a" and "b". A
    // quoted item keeps its trailing space. An unterminated quote takes the rest of the text.
    list.SetCommaText(" a b , \"c \" ,\"unterminated");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c ", "unterminated"}));
}

TEST(StringListTest, FilesAreUtf8WithCrLfAndLoadingSkipsTheMark) {
    testsupport::TempDir dir;
    const std::string name = dir.File("lines.txt");
    {
        std::ofstream out(name, std::ios::binary);
        // Writes a UTF-8 byte order mark followed by lines ending in CRLF, LF, CR and nothing.
        out << "\xEF\xBB\xBF" "first\r\nsecond\nthird\rfourth";
    }
    TStringList list;
    // Loading drops the mark and splits on all three kinds of break.
    list.LoadFromFile(name);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"first", "second", "third", "fourth"}));

    list.Add("f\xC3\xBCnf");
    const WideString wideName = u"z\u00E9ile.txt";
    // The file name contains a non-ASCII letter. The same file is reached here through a path
    // built with A and, further down, through one built with W.
    list.SaveToFile(dir.Path() + A(wideName));
    std::ifstream in(dir.Path() + A(wideName), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Saving writes no mark and ends every line, the last one too, with CRLF.
    EXPECT_EQ(bytes, "first\r\nsecond\r\nthird\r\nfourth\r\nf\xC3\xBCnf\r\n");

    TStringList again;
    again.LoadFromFile(W(dir.Path()) + wideName);
    EXPECT_EQ(Lines(again), Lines(list));
    // A file that does not exist raises EFOpenError.
    EXPECT_THROW(again.LoadFromFile(dir.File("missing.txt")), EFOpenError);
}

}  // namespace

namespace {

// A collection that records its updates.
class TCountingCollection : public TCollection {
public:
    // The factory makes plain TCollectionItem objects, since these tests use no item fields.
    TCountingCollection() : TCollection([] { return std::make_unique<TCollectionItem>(); }) {}
    // Holds the item passed to each Update call. A nullptr entry means the whole collection, as
    // after an update lock ends.
    std::vector<TCollectionItem*> updates;
    // Makes the protected Changed callable from the tests.
    void Touch(TCollectionItem* item) { Changed(item); }

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

TEST(CollectionUpdates, ChangesUnderAnUpdateLockReportOnceAtTheEnd) {
    TCountingCollection collection;
    TCollectionItem* a = collection.Add();
    TCollectionItem* b = collection.Add();
    // Outside a lock, each Add reports one update.
    EXPECT_EQ(collection.updates.size(), 2u);
    collection.updates.clear();
    collection.BeginUpdate();
    collection.BeginUpdate();
    collection.Add();
    collection.Delete(0);
    // The locks nest. Ending the inner lock reports nothing, because one is still held.
    collection.EndUpdate();
    EXPECT_TRUE(collection.updates.empty());
    collection.EndUpdate();
    // Ending the outermost lock reports a single update with nullptr, even though both an Add and
    // a Delete happened.
    EXPECT_EQ(collection.updates, std::vector<TCollectionItem*>{nullptr});
    collection.EndUpdate();   // unbalanced: ignored
    (void)a;

    // Item numbers stay unique and findable after moves and deletes.
    int id = b->ID();
    // The collection holds b, then the second item, then this new one. SetIndex moves b to index
    // 1.
    collection.Add();
    b->SetIndex(1);
    EXPECT_EQ(b->Index(), 1);
    // The ID stays with the item through moves, so FindItemID still finds b.
    EXPECT_EQ(collection.FindItemID(id), b);
    EXPECT_NE(collection.Items(0)->ID(), collection.Items(1)->ID());
    // No item was given this ID.
    EXPECT_EQ(collection.FindItemID(12345), nullptr);
    EXPECT_THROW(b->SetIndex(7), EListError);

    // Nothing at all changes under a lock: no update at its end either.
    collection.updates.clear();
    collection.BeginUpdate();
    collection.EndUpdate();
    // The pair of calls on an unlocked collection reports nothing, which shows the surplus
    // EndUpdate earlier left no count behind.
    EXPECT_TRUE(collection.updates.empty());
    collection.Touch(b);
    // Changed outside a lock reports at once, with the item itself.
    EXPECT_EQ(collection.updates, std::vector<TCollectionItem*>{b});
}

TEST(ComponentState, DestroyingAndDesigningReachOwnedComponents) {
    auto owner = std::make_unique<TComponent>();
    auto* child = new TComponent(owner.get());
    // The designing flag is pushed down to owned components, both on and off.
    owner->SetDesigning(true);
    EXPECT_TRUE(child->ComponentState() & csDesigning);
    owner->SetDesigning(false);
    EXPECT_FALSE(child->ComponentState() & csDesigning);
    owner->BeginLoading();
    EXPECT_TRUE(owner->ComponentState() & csLoading);
    // Loaded clears csLoading, which leaves the root's state at zero.
    owner->Loaded();
    EXPECT_EQ(owner->ComponentState(), 0);
    // Destroying marks owned components as well as the owner.
    owner->Destroying();
    EXPECT_TRUE(child->ComponentState() & csDestroying);
}

}  // namespace

#include "rtl/Contnrs.h"

namespace {

TEST(ComponentLists, ComponentsFreedElsewhereLeaveAndOwnedOnesAreFreed) {
    TComponent owner;
    auto* elsewhere = new TComponent(&owner);
    auto* kept = new TComponent(nullptr);
    {
        // An owning list. It is told when a listed component is freed elsewhere, and then drops
        // the entry instead of freeing it a second time.
        TComponentList list(true);
        list.Add(elsewhere);
        list.Add(kept);
        EXPECT_EQ(list.Count(), 2);
        // Removed from owner first, so that owner does not free it again at the end of the test.
        owner.RemoveComponent(elsewhere);
        delete elsewhere;   // freed by someone else: the list lets go
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Items(0), kept);
    }   // the owning list frees `kept` (ASan would see a leak or a double free)
    TComponentList notOwning(false);
    TComponent local;
    notOwning.Add(&local);
    // Extract returns the pointer and removes it without freeing it.
    EXPECT_EQ(notOwning.Extract(&local), &local);
    EXPECT_EQ(notOwning.Count(), 0);
    notOwning.Add(&local);
    // Remove returns the index the component held.
    EXPECT_EQ(notOwning.Remove(&local), 0);
    EXPECT_THROW(notOwning.Items(0), EListError);
}

}  // namespace
