// Vectors and hash dictionaries: the growth rule, range errors, ownership, sorting and searching,
// and the dictionaries against std::map on random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ascompiler/IntPtrDict.h"
#include "ascompiler/ObjVec.h"
#include "ascompiler/StrIntDictCS.h"
#include "ascompiler/StrVec.h"

namespace {

// The figures fit a rule inferred from this test: capacity grows by a quarter once it is above 64,
// by 16 once it is above 8, and by 4 below that. For example, 65 becomes 65 + 65/4 = 81.
TEST(CompilerVectors, CapacityGrowsByTheRule) {
    TStrVector small;
    EXPECT_EQ(small.Capacity(), 4);
    for (int i = 0; i < 5; ++i) small.Add(std::to_string(i));
    EXPECT_EQ(small.Capacity(), 8);

    TIntVector large;
    large.EnsureCapacity(65);
    for (int i = 0; i < 65; ++i) large.Add(i);
    EXPECT_EQ(large.Capacity(), 65);
    large.Add(65);
    EXPECT_EQ(large.Capacity(), 81);

    // 4 -> 8 -> 12 -> 28 -> 44 -> 60 -> 76 -> 95
    TIntVector steps;
    std::vector<int32_t> seen;
    for (int i = 0; i < 80; ++i) {
        steps.Add(i);
        if (seen.empty() || seen.back() != steps.Capacity()) seen.push_back(steps.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(CompilerVectors, RangeErrorsNameTheClassAndIndex) {
    TStrVector strings;
    strings.Add("a");
    strings.Add("b");
    // With a count of 2, index 2 is still accepted. Index 4 is past the new count of 3, so the
    // insert is rejected.
    strings.Insert(2, "c");   // index = count appends
    EXPECT_EQ(strings.Get(2), "c");
    try {
        strings.Insert(4, "d");
        FAIL() << "insert past the count";
    } catch (const EVectorRangeError& e) {
        EXPECT_STREQ(e.what(), "TStrVector: bounds check error. Incorrect index = 4");
        EXPECT_EQ(e.Index, 4);
    }
    // Once "c" is in, the count is 3. So both -1 and 3 lie outside 0..2.
    EXPECT_THROW(strings.Get(-1), EVectorRangeError);
    EXPECT_THROW(strings.Delete(3), EVectorRangeError);

    TIntVector empty;
    try {
        empty.Peek();
        FAIL() << "peek on empty";
    } catch (const EVectorRangeError& e) {
        EXPECT_STREQ(e.what(), "TIntVector: Invalid Peek call. Vector is empty.");
    }
    TObjectVector<TObject> objects(false);
    try {
        objects.Pop();
        FAIL() << "pop on empty";
    } catch (const EVectorRangeError& e) {
        EXPECT_STREQ(e.what(), "TObjectVector: Invalid Pop call. Vector is empty.");
    }
    // A missing string is reported as INT32_MIN, not -1.
    EXPECT_EQ(strings.IndexOf("zz"), INT32_MIN);
    EXPECT_EQ(strings.IndexOf("b"), 1);
}

// Each destruction bumps the counter it refers to. The counter therefore shows how many objects a
// vector has freed.
struct TTracked : TObject {
    explicit TTracked(int& freed) : Freed(freed) {}
    ~TTracked() override { ++Freed; }
    int& Freed;
};

// Delete, Remove, replacing a slot with Set, and Pop each free exactly one item. Exchange only
// moves items. Six minus three leaves 3 items, which the vector frees when it leaves scope: 4 + 3
// = 7.
TEST(CompilerVectors, OwningVectorsFreeWhatTheyLose) {
    int freed = 0;
    {
        TObjectVector<TTracked> owning(true);
        for (int i = 0; i < 6; ++i) owning.Add(std::make_unique<TTracked>(freed));
        owning.Delete(0);
        EXPECT_EQ(freed, 1);
        owning.Remove(owning[0]);
        EXPECT_EQ(freed, 2);
        owning.Set(0, new TTracked(freed));   // the vector takes it over
        EXPECT_EQ(freed, 3);
        owning.Pop();
        EXPECT_EQ(freed, 4);
        owning.Exchange(0, 1);
        EXPECT_EQ(freed, 4);
        EXPECT_EQ(owning.Count(), 3);
    }
    EXPECT_EQ(freed, 7);

    // The tracked objects live on the stack, so a vector that does not own them must free none of
    // them.
    freed = 0;
    TTracked kept1(freed), kept2(freed);
    {
        TObjectVector<TTracked> borrowing(false);
        borrowing.Add(&kept1);
        borrowing.Add(&kept2);
        borrowing.Remove(&kept1);
        borrowing.Pop();
        borrowing.Add(&kept1);
        borrowing.Clear();
    }
    EXPECT_EQ(freed, 0);

    TObjectVector<TTracked> owner(true);
    // An owning vector refuses to take over raw pointers given through Assign.
    EXPECT_THROW(owner.Assign(std::vector<TTracked*>{&kept1}), Exception);
}

TEST(CompilerVectors, SortAndBinarySearchAgreeWithTheStandardLibrary) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<int32_t> values(random() % 300);
        // Values span -25..24, and the size may be 0.
        for (auto& v : values) v = static_cast<int32_t>(random() % 50) - 25;   // many duplicates
        TIntVector vector;
        vector.Assign(values);
        const auto compare = [](const int32_t& a, const int32_t& b) { return a < b ? -1 : a > b ? 1 : 0; };
        vector.Sort(compare);
        std::sort(values.begin(), values.end());
        ASSERT_EQ(vector.Items(), values);
        // The keys -27, -26 and 25..27 can never occur, so misses are covered. With duplicates,
        // BinarySearch must give the first index of the key, the same one lower_bound finds.
        for (int32_t key = -27; key <= 27; ++key) {
            const auto it = std::lower_bound(values.begin(), values.end(), key);
            const int32_t expected =
                it != values.end() && *it == key ? static_cast<int32_t>(it - values.begin()) : INT32_MIN;
            EXPECT_EQ(vector.BinarySearch(key, compare), expected) << "key " << key;
        }
    }
}

TEST(CompilerDictionaries, StringHashAndIterationOrder) {
    // Each byte shifted by 8, 16, 24, 0, 8 ... bits.
    EXPECT_EQ(StrDictHash("a"), 24832u);
    // For "abcd" the shifted bytes do not overlap: 0x63626164 = 1667391844.
    EXPECT_EQ(StrDictHash("abcd"), 1667391844u);
    EXPECT_EQ(StrDictHash(""), 0u);

    // "a" falls in bucket 85, "b" in bucket 2, "abcd" in bucket 4: buckets are visited upwards.
    TStrIntDict dict(113);
    dict.Add("a", 1);
    dict.Add("abcd", 3);
    dict.Add("b", 2);
    std::vector<std::string> order;
    for (TStrIntDict::THashIter it(dict); !it.Done(); it.Next()) order.push_back(it.Item().Key);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "abcd", "a"}));

    // Keys of one bucket: the latest added comes first.
    TIntPtrDict<int> ints(113);
    int x = 0;
    ints.Add(5, &x);
    ints.Add(118, &x);
    ints.Add(-1, &x);   // 4294967295 mod 113 = 35
    std::vector<int32_t> keys;
    ints.ForEach([&](const auto& item) { keys.push_back(item.Key); });
    EXPECT_EQ(keys, (std::vector<int32_t>{118, 5, -1}));
}

TEST(CompilerDictionaries, AddOfAnExistingKeyKeepsTheOldItem) {
    TStrIntDict dict;
    // A repeated Add returns the item already stored and leaves its value alone. This is the same
    // rule as std::map::emplace.
    auto* first = dict.Add("key", 1);
    auto* second = dict.Add("key", 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Value, 1);
    EXPECT_EQ(dict.Count(), 1);
    EXPECT_FALSE(dict.Contains("KEY"));   // keys compare with case
}

TEST(CompilerDictionaries, RandomOperationsMatchStdMap) {
    std::mt19937 random(11);
    TStrIntDict dict(113);
    std::map<std::string, int32_t> model;
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(random() % 700);
        const int32_t value = static_cast<int32_t>(random());
        // Adds are twice as likely as removals or lookups, so the dictionary keeps filling up
        // across the 700 possible keys.
        switch (random() % 4) {
            case 0:
            case 1:
                dict.Add(key, value);
                // emplace is used because, like the dictionary's Add, it keeps the first value for
                // a key.
                model.emplace(key, value);
                break;
            case 2:
                // Remove must report true exactly when the key was present.
                EXPECT_EQ(dict.Remove(key), model.erase(key) == 1);
                break;
            default: {
                const auto* item = dict.Find(key);
                const auto it = model.find(key);
                ASSERT_EQ(item != nullptr, it != model.end());
                if (item) {
                    EXPECT_EQ(item->Value, it->second);
                }
            }
        }
        // The rehash halfway through puts the items into far fewer buckets. Later operations and
        // the final walk must still agree with the model.
        if (step == 10000) dict.Rehash(7);
    }
    EXPECT_EQ(dict.Count(), static_cast<int32_t>(model.size()));
    std::map<std::string, int32_t> visited;
    for (TStrIntDict::THashIter it(dict); !it.Done(); it.Next()) visited.emplace(it.Item().Key, it.Item().Value);
    EXPECT_EQ(visited, model);

    // Assign into a dictionary with a different bucket count must place every key where Find can
    // reach it.
    TStrIntDict copy(31);
    copy.Assign(dict);
    EXPECT_EQ(copy.Count(), dict.Count());
    for (const auto& [key, value] : model) EXPECT_EQ(copy.Find(key)->Value, value);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Find(model.begin()->first), nullptr);
}

TEST(CompilerDictionaries, IntegerKeysMatchStdMap) {
    std::mt19937 random(3);
    TIntPtrDict<int> dict(113);
    std::map<int32_t, int*> model;
    std::vector<int> targets(16);
    for (int step = 0; step < 5000; ++step) {
        // The keys include negatives, which hash as large unsigned values.
        const int32_t key = static_cast<int32_t>(random() % 2000) - 1000;
        // Only 16 targets exist, so several keys share one pointer. Values are compared as
        // pointers.
        int* target = &targets[random() % targets.size()];
        if (random() % 3) {
            dict.Add(key, target);
            model.emplace(key, target);
        } else {
            EXPECT_EQ(dict.Remove(key), model.erase(key) == 1);
        }
    }
    std::map<int32_t, int*> visited;
    dict.ForEach([&](const auto& item) { visited.emplace(item.Key, item.Value); });
    EXPECT_EQ(visited, model);
}

}  // namespace
