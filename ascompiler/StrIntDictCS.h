// Chained hash dictionaries: a bucket array whose size is fixed at creation (113 throughout the
// compiler) and singly linked items. A new key goes to the head of its bucket, and iteration visits
// the buckets in ascending order and each chain from its head, so the order of iteration is part of
// the behaviour (class properties are emitted in it). TStrIntDict maps strings, compared with case,
// to integers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"

// The bucket hash of the string dictionary: the sum of each byte shifted left by 8·(i + 1) mod 32
// bits, in 32-bit unsigned arithmetic.
uint32_t StrDictHash(const std::string& Key);

struct TStrDictHasher {
    uint32_t operator()(const std::string& Key) const { return StrDictHash(Key); }
};

struct TIntDictHasher {
    uint32_t operator()(int32_t Key) const { return static_cast<uint32_t>(Key); }
};

template <typename TKey, typename TValue, typename THasher>
class THash : public TObject {
public:
    struct TItem {
        TKey Key;
        TValue Value;
        TItem* Next = nullptr;
    };

    explicit THash(uint32_t BucketCount = 113) : Buckets_(BucketCount ? BucketCount : 1, nullptr) {}
    ~THash() override { Clear(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    int32_t Count() const { return Count_; }
    uint32_t BucketCount() const { return static_cast<uint32_t>(Buckets_.size()); }

    TItem* Find(const TKey& Key) const {
        for (TItem* item = Buckets_[BucketOf(Key)]; item; item = item->Next)
            if (item->Key == Key) return item;
        return nullptr;
    }
    bool Contains(const TKey& Key) const { return Find(Key) != nullptr; }
    // The item of Key when present (left unchanged), else a new item at the head of its bucket.
    TItem* Add(const TKey& Key, const TValue& Value) {
        if (TItem* existing = Find(Key)) return existing;
        TItem*& head = Buckets_[BucketOf(Key)];
        head = new TItem{Key, Value, head};
        ++Count_;
        return head;
    }
    // True when the key was present.
    bool Remove(const TKey& Key) {
        for (TItem** link = &Buckets_[BucketOf(Key)]; *link; link = &(*link)->Next) {
            if ((*link)->Key == Key) {
                TItem* item = *link;
                *link = item->Next;
                delete item;
                --Count_;
                return true;
            }
        }
        return false;
    }
    void Clear() {
        for (TItem*& head : Buckets_) {
            while (head) {
                TItem* next = head->Next;
                delete head;
                head = next;
            }
        }
        Count_ = 0;
    }
    // Re-links every item into a new bucket array; the count is recomputed.
    void Rehash(uint32_t NewBucketCount) {
        std::vector<TItem*> old(NewBucketCount ? NewBucketCount : 1, nullptr);
        old.swap(Buckets_);
        Count_ = 0;
        for (TItem* head : old) {
            while (head) {
                TItem* next = head->Next;
                TItem*& bucket = Buckets_[BucketOf(head->Key)];
                head->Next = bucket;
                bucket = head;
                ++Count_;
                head = next;
            }
        }
    }
    // Replaces the contents by a copy of Source's items (this dictionary keeps its bucket count).
    void Assign(const THash& Source) {
        if (&Source == this) return;
        Clear();
        Source.ForEach([this](const TItem& item) { Add(item.Key, item.Value); });
    }
    // Visits the items in iteration order.
    template <typename TVisit>
    void ForEach(TVisit&& Visit) const {
        for (TItem* head : Buckets_)
            for (TItem* item = head; item; item = item->Next) Visit(*item);
    }

    // Iterator: buckets in ascending order, each chain from its head.
    class THashIter {
    public:
        explicit THashIter(const THash& Hash) : Hash_(Hash) { Advance(0); }
        bool Done() const { return Item_ == nullptr; }
        const TItem& Item() const { return *Item_; }
        void Next() {
            if (Item_ && Item_->Next) Item_ = Item_->Next;
            else Advance(Bucket_ + 1);
        }

    private:
        void Advance(uint32_t From) {
            Item_ = nullptr;
            for (Bucket_ = From; Bucket_ < Hash_.BucketCount(); ++Bucket_)
                if ((Item_ = Hash_.Buckets_[Bucket_])) return;
        }
        const THash& Hash_;
        uint32_t Bucket_ = 0;
        TItem* Item_ = nullptr;
    };

private:
    uint32_t BucketOf(const TKey& Key) const { return THasher()(Key) % BucketCount(); }

    std::vector<TItem*> Buckets_;
    int32_t Count_ = 0;
};

class TStrIntDict : public THash<std::string, int32_t, TStrDictHasher> {
public:
    using THash::THash;
    std::string ClassName() const override { return "TStrIntDict"; }
};
