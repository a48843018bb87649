// Item lists, hash set, byte buffer, quick sort and stream strings of the image library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "imagecore/ieutilsLists.h"

namespace {

struct TSpan {
    int32_t Row, First, Last, Direction;
};

std::vector<int32_t> IntegersOf(TIEIntegerList& list) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < list.Count(); ++i) values.push_back(list.Items(i));
    return values;
}

TEST(IEList, SetCountDeleteAndAddKeepItemsAndTrackChanges) {
    TIEIntegerList list;
    EXPECT_EQ(list.ItemSize(), 4);
    for (int32_t value : {10, 20, 30}) {
        const int32_t index = list.AddItem(&value);
        EXPECT_EQ(index, list.Count() - 1);
    }
    EXPECT_EQ(list.Changed() & 1, 1);

    list.SetCount(5);
    ASSERT_EQ(list.Count(), 5);
    const std::vector<int32_t> grown = IntegersOf(list);
    EXPECT_EQ(std::vector<int32_t>(grown.begin(), grown.begin() + 3), (std::vector<int32_t>{10, 20, 30}));
    list.SetCount(2);
    EXPECT_EQ(IntegersOf(list), (std::vector<int32_t>{10, 20}));

    list.Clear();
    EXPECT_EQ(list.Changed(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ItemSize(), 4);   // each class sets its item size again in Clear
    // An index outside the list changes nothing, not even the change flags.
    for (int32_t bad : {-1, 0}) list.Delete(bad);
    EXPECT_EQ(list.Changed(), 0);

    for (int32_t value : {1, 2, 3, 4}) list.AddItem(&value);
    for (int32_t bad : {-1, 4}) list.Delete(bad);
    EXPECT_EQ(IntegersOf(list), (std::vector<int32_t>{1, 2, 3, 4}));
    list.Delete(0);
    list.Delete(1);
    list.Delete(1);
    EXPECT_EQ(IntegersOf(list), (std::vector<int32_t>{2}));
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Changed() & 1, 1);
}

TEST(IEList, RecordListHoldsCallerSizedRecords) {
    TIERecordList stack(sizeof(TSpan));
    EXPECT_EQ(stack.ItemSize(), int32_t(sizeof(TSpan)));
    for (int32_t row = 0; row < 100; ++row) {
        const TSpan span{row, row * 2, row * 3, row % 2 ? 1 : -1};
        EXPECT_EQ(stack.Add(&span), row);
    }
    stack.Delete(50);
    ASSERT_EQ(stack.Count(), 99);
    const auto* span = reinterpret_cast<const TSpan*>(stack.GetItem(50));
    EXPECT_EQ(span->Row, 51);
    EXPECT_EQ(span->Last, 153);
    EXPECT_EQ(span->Direction, 1);
    stack.Clear();
    EXPECT_EQ(stack.ItemSize(), int32_t(sizeof(TSpan)));   // a record list keeps its record size
}

TEST(IEList, AssignCopiesItemsAndRangeOfTheSameClassOnly) {
    TIEIntegerList source;
    for (int32_t value : {7, -8, 9}) source.AddItem(&value);
    source.SetRangeMin(-100);
    source.SetRangeMax(200);
    source.SetRangeStep(5);
    source.SetCurrentValue(35);

    TIEIntegerList copy;
    copy.Assign(&source);
    source.Items(0) = 70;   // the copy owns its items
    EXPECT_EQ(IntegersOf(copy), (std::vector<int32_t>{7, -8, 9}));
    EXPECT_EQ(copy.RangeMin(), -100);
    EXPECT_EQ(copy.RangeMax(), 200);
    EXPECT_EQ(copy.RangeStep(), 5);
    EXPECT_EQ(copy.CurrentValue(), 35);
    EXPECT_EQ(copy.Changed(), source.Changed());

    TIEDoubleList doubles;
    for (double value : {0.5, 1.5}) doubles.AddItem(&value);
    doubles.SetRangeMax(2.5);
    TIEDoubleList doublesCopy;
    doublesCopy.Assign(&doubles);
    ASSERT_EQ(doublesCopy.Count(), 2);
    EXPECT_EQ(doublesCopy.Items(1), 1.5);
    EXPECT_EQ(doublesCopy.RangeMax(), 2.5);

    // A list of another class is refused, and the target stays as it was.
    EXPECT_THROW(copy.Assign(&doubles), EInvalidCast);
    EXPECT_EQ(IntegersOf(copy), (std::vector<int32_t>{7, -8, 9}));
    EXPECT_EQ(copy.ItemSize(), 4);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 3);

    // The base assignment takes the item size of any list.
    TIERecordList records(12);
    records.Assign(&source);
    EXPECT_EQ(records.ItemSize(), 4);
    EXPECT_EQ(records.Count(), 3);
}

// The data a caller keeps for a key: the bucket's data entry while the key is alone in its bucket,
// else the data of its chain item. nullptr for a key that is not in the set.
int32_t* HashDataOf(THash1& hash, uint32_t key) {
    const uint32_t bucket = hash.KeyToIndex(key);
    if (hash.BucketState(bucket) == 1) return hash.BucketKey(bucket) == key ? &hash.BucketData(bucket) : nullptr;
    for (THash1Item* walk = hash.BucketState(bucket) == 2 ? hash.BucketChain(bucket) : nullptr; walk; walk = walk->Next)
        if (walk->Key == key) return &walk->Data;
    return nullptr;
}

// A colour counter's use: each new key gets the next number as its data, where InsertEx says to
// keep it. Keys that share a bucket (equal low bits) each keep their own number, also the key that
// was alone in its bucket before the others came; a repeated key is not new and changes nothing.
// The bucket count is 2^Bits, a negative Bits taken as 0.
TEST(IEHash, EachKeyKeepsItsOwnDataAsItsBucketFills) {
    for (int32_t bits : {-3, 0, 4}) {
        SCOPED_TRACE(bits);
        THash1 hash(bits);
        std::vector<uint32_t> keys;
        for (uint32_t high = 0; high < 5; ++high) keys.push_back(high << 4 | 1);   // one bucket of 16 (or of 1)
        keys.push_back(0x22);
        for (size_t i = 0; i < keys.size(); ++i) {
            uint32_t index = 0;
            THash1Item* item = nullptr;
            ASSERT_TRUE(hash.InsertEx(keys[i], index, item));
            EXPECT_EQ(index, hash.KeyToIndex(keys[i]));
            (item ? item->Data : hash.BucketData(index)) = int32_t(100 + i);
            uint32_t againIndex = 0;
            THash1Item* againItem = nullptr;
            EXPECT_FALSE(hash.InsertEx(keys[i], againIndex, againItem));
            EXPECT_EQ(againItem, nullptr);
        }
        EXPECT_EQ(hash.KeyCount(), int32_t(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            const int32_t* data = HashDataOf(hash, keys[i]);
            ASSERT_NE(data, nullptr) << keys[i];
            EXPECT_EQ(*data, int32_t(100 + i)) << keys[i];
        }
        EXPECT_EQ(HashDataOf(hash, 0x61), nullptr);
    }
    EXPECT_EQ(THash1(-3).BucketCount(), 1u);
    EXPECT_EQ(THash1(4).BucketCount(), 16u);
}

TEST(IEHash, AgreesWithAStandardSetOnManyKeys) {
    // Distinct colours of a noisy image: few buckets, long chains, many repeats.
    THash1 hash(6);
    std::set<uint32_t> reference;
    std::mt19937 random(17);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t key = random() % 5000 * 0x010101u;
        EXPECT_EQ(hash.Insert(key), reference.insert(key).second);
    }
    EXPECT_EQ(hash.KeyCount(), int32_t(reference.size()));
    int32_t stored = 0;
    for (uint32_t bucket = 0; bucket < hash.BucketCount(); ++bucket) {
        if (hash.BucketState(bucket) == 1) ++stored;
        if (hash.BucketState(bucket) == 2)
            for (const THash1Item* walk = hash.BucketChain(bucket); walk; walk = walk->Next) {
                EXPECT_EQ(hash.KeyToIndex(walk->Key), bucket);
                ++stored;
            }
    }
    EXPECT_EQ(stored, hash.KeyCount());
}

TEST(IEByteArray, GrowsAndShrinksInBlockSteps) {
    TIEByteArray bytes;
    EXPECT_EQ(bytes.Size(), 0);
    EXPECT_EQ(bytes.Capacity(), 8192);
    struct Step {
        int32_t size, capacity;
    };
    // Growing within the capacity and shrinking by less than a block keep the block.
    for (const Step& step : {Step{8192, 8192}, Step{8193, 16385}, Step{16385, 16385}, Step{8193, 16385},
                             Step{100000, 108192}, Step{10, 8202}, Step{0, 8192}, Step{-5, 8192}}) {
        bytes.SetSize(step.size);
        EXPECT_EQ(bytes.Size(), std::max(step.size, 0)) << step.size;
        EXPECT_EQ(bytes.Capacity(), step.capacity) << step.size;
    }

    bytes.SetSize(100000);
    for (int32_t i = 0; i < 100000; ++i) bytes.Data()[i] = uint8_t(i * 7);
    bytes.SetSize(10);
    EXPECT_EQ(bytes.Capacity(), 8202);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(bytes.Data()[i], uint8_t(i * 7));

    for (int32_t i = 0; i < 9000; ++i) bytes.AppendByte(uint8_t(i));
    EXPECT_EQ(bytes.Size(), 9010);
    EXPECT_EQ(bytes.Data()[9], uint8_t(63));
    EXPECT_EQ(bytes.Data()[9009], uint8_t(8999));
}

TEST(IEByteArray, AppendFromStreamTakesWhatTheStreamHolds) {
    TMemoryStream stream;
    std::vector<uint8_t> source(100);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(200 - i);
    stream.WriteBuffer(source.data(), int64_t(source.size()));
    stream.SetPosition(0);

    TIEByteArray bytes;
    bytes.AppendByte(1);
    EXPECT_EQ(bytes.AppendFromStream(stream, 60), 60);
    // A count beyond the stream's end, even a huge one, gives the rest and reserves no more.
    EXPECT_EQ(bytes.AppendFromStream(stream, 0x7FFFF000), 40);
    EXPECT_EQ(bytes.Size(), 101);
    EXPECT_EQ(bytes.Capacity(), 8192);
    EXPECT_EQ(std::memcmp(bytes.Data() + 1, source.data(), 100), 0);
    EXPECT_EQ(bytes.AppendFromStream(stream, 10), 0);
    EXPECT_EQ(bytes.AppendFromStream(stream, -3), 0);
    EXPECT_EQ(bytes.Size(), 101);
}

struct TSortProbe {
    std::vector<int32_t> values;
    int32_t compares = 0;
    int32_t exchanges = 0;
};

int32_t CompareValues(void* data, int32_t i, int32_t j) {
    auto& probe = *static_cast<TSortProbe*>(data);
    ++probe.compares;
    return probe.values.at(size_t(i)) < probe.values.at(size_t(j))   ? -1
           : probe.values.at(size_t(i)) > probe.values.at(size_t(j)) ? 1
                                                                     : 0;
}

void ExchangeValues(void* data, int32_t i, int32_t j) {
    auto& probe = *static_cast<TSortProbe*>(data);
    ++probe.exchanges;
    std::swap(probe.values.at(size_t(i)), probe.values.at(size_t(j)));
}

TEST(IEQuickSort, SortsLikeTheStandardSort) {
    std::mt19937 random(5);
    for (int32_t count : {1, 2, 3, 7, 64, 1000}) {
        for (int32_t spread : {1, 3, 1000000}) {   // all equal, many duplicates, mostly distinct
            TSortProbe probe;
            for (int32_t i = 0; i < count; ++i) probe.values.push_back(int32_t(random() % uint32_t(spread)));
            std::vector<int32_t> expected = probe.values;
            std::sort(expected.begin(), expected.end());
            IEQuickSort(count, &ExchangeValues, &probe, &CompareValues, &probe);
            EXPECT_EQ(probe.values, expected) << count << " " << spread;
        }
    }
    TSortProbe descending;
    for (int32_t i = 500; i > 0; --i) descending.values.push_back(i);
    IEQuickSort(500, &ExchangeValues, &descending, &CompareValues, &descending);
    EXPECT_TRUE(std::is_sorted(descending.values.begin(), descending.values.end()));
}

TEST(IEQuickSort, EmptyCountCallsNoCallback) {
    for (int32_t count : {0, -1}) {
        TSortProbe probe;
        IEQuickSort(count, &ExchangeValues, &probe, &CompareValues, &probe);
        EXPECT_EQ(probe.compares + probe.exchanges, 0);
    }
}

TEST(IEStreamString, WritesLengthThenCharactersAndReadsThemBack) {
    TMemoryStream stream;
    IEStreamWriteString(stream, "abc");
    IEStreamWriteString(stream, "");
    IEStreamWriteString(stream, std::string("a\0b", 3));
    const uint8_t expected[] = {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'};
    ASSERT_EQ(stream.Size(), int64_t(sizeof expected));
    EXPECT_EQ(std::memcmp(stream.Memory(), expected, sizeof expected), 0);

    stream.SetPosition(0);
    std::string text = "old";
    for (const std::string& want : {std::string("abc"), std::string(), std::string("a\0b", 3)}) {
        IEStreamReadString(stream, text);
        EXPECT_EQ(text, want);
    }
}

TEST(IEStreamString, RejectsLengthsTheStreamCannotHold) {
    struct Case {
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{{5, 0, 0, 0, 'a', 'b'}},                 // two of five characters
                          Case{{0xFF, 0xFF, 0xFF, 0xFF, 'a'}},           // negative
                          Case{{0xFF, 0xFF, 0xFF, 0x7F}},                // 2 GiB claimed
                          Case{{1, 0}}}) {                               // no whole length
        TMemoryStream stream;
        stream.WriteBuffer(c.bytes.data(), int64_t(c.bytes.size()));
        stream.SetPosition(0);
        std::string text = "kept";
        EXPECT_THROW(IEStreamReadString(stream, text), EReadError);
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace
