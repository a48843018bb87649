// Growable vectors of the compiler: one capacity rule and one set of range errors for every
// element type. TVector holds values (strings, string ids); TObjectVector holds object pointers and,
// when it owns them, frees an element when it is removed, replaced or cleared.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// An index outside a vector; Index is the offending index.
class EVectorRangeError : public Exception {
public:
    EVectorRangeError(std::string Message, int32_t AIndex) : Exception(std::move(Message)), Index(AIndex) {}
    int32_t Index;
};

// Returned by IndexOf and BinarySearch when nothing is found.
inline constexpr int32_t VectorNotFound = INT32_MIN;

// Count, capacity and the checks shared by every vector. The capacity follows the growth rule of the
// compiler's vectors (4 at creation; +4 below 9, +16 up to 64, a quarter above), so that callers can
// rely on the same reallocation points.
class TBaseVector : public TObject {
public:
    int32_t Count() const { return Count_; }
    int32_t Capacity() const { return Capacity_; }
    std::string ClassName() const override { return "TBaseVector"; }

    // The capacity after one growth step from Capacity.
    static int32_t GrownCapacity(int32_t Capacity);

protected:
    TBaseVector() = default;
    // EVectorRangeError "%s: bounds check error. Incorrect index = %d" unless 0 <= Index < Count.
    void CheckIndex(int32_t Index) const;
    [[noreturn]] void RaiseEmpty(const char* Operation) const;
    // Grows the capacity by one step when it is reached.
    void GrowIfFull();
    void SetCapacityAtLeast(int32_t Capacity);

    int32_t Count_ = 0;
    int32_t Capacity_ = 4;
};

template <typename T>
class TVector : public TBaseVector {
public:
    using TCompare = std::function<int(const T&, const T&)>;

    TVector() { Items_.reserve(Capacity_); }

    const T& Get(int32_t Index) const { CheckIndex(Index); return Items_[Index]; }
    const T& operator[](int32_t Index) const { return Get(Index); }
    void Set(int32_t Index, T Value) { CheckIndex(Index); Items_[Index] = std::move(Value); }

    int32_t Add(T Value) {
        GrowIfFull();
        Items_.push_back(std::move(Value));
        return Count_++;
    }
    // An index equal to the count appends.
    void Insert(int32_t Index, T Value) {
        if (Index != Count_) CheckIndex(Index);
        GrowIfFull();
        Items_.insert(Items_.begin() + Index, std::move(Value));
        ++Count_;
    }
    void Delete(int32_t Index) {
        CheckIndex(Index);
        Items_.erase(Items_.begin() + Index);
        --Count_;
    }
    // Deletes the first equal value; returns its index, or VectorNotFound.
    int32_t Remove(const T& Value) {
        const int32_t index = IndexOf(Value);
        if (index != VectorNotFound) Delete(index);
        return index;
    }
    int32_t IndexOf(const T& Value) const {
        for (int32_t i = 0; i < Count_; ++i)
            if (Items_[i] == Value) return i;
        return VectorNotFound;
    }
    void Exchange(int32_t A, int32_t B) {
        CheckIndex(A);
        CheckIndex(B);
        std::swap(Items_[A], Items_[B]);
    }
    void Push(T Value) { Add(std::move(Value)); }
    // Deletes the last item (a range error on an empty vector, index -1).
    void Pop() { Delete(Count_ - 1); }
    const T& Peek() const {
        if (Count_ == 0) RaiseEmpty("Peek");
        return Items_[Count_ - 1];
    }
    void Clear() {
        Items_.clear();
        Count_ = 0;
    }
    void EnsureCapacity(int32_t Capacity) {
        SetCapacityAtLeast(Capacity);
        Items_.reserve(Capacity_);
    }
    void Assign(const TVector& Source) {
        if (&Source == this) return;
        Assign(Source.Items_);
    }
    void Assign(const std::vector<T>& Values) {
        EnsureCapacity(static_cast<int32_t>(Values.size()));
        Items_ = Values;
        Count_ = static_cast<int32_t>(Values.size());
    }
    // Quicksort on the middle element.
    void Sort(const TCompare& Compare) {
        if (Count_ > 1) QuickSort(0, Count_ - 1, Compare);
    }
    // On a vector sorted by Compare: the first item equal to Value, or VectorNotFound.
    int32_t BinarySearch(const T& Value, const TCompare& Compare) const {
        int32_t low = 0;
        int32_t high = Count_ - 1;
        int32_t found = VectorNotFound;
        while (low <= high) {
            const int32_t middle = low + (high - low) / 2;
            const int order = Compare(Items_[middle], Value);
            if (order < 0) {
                low = middle + 1;
            } else {
                if (order == 0) found = middle;
                high = middle - 1;
            }
        }
        return found;
    }

    const std::vector<T>& Items() const { return Items_; }
    auto begin() const { return Items_.begin(); }
    auto end() const { return Items_.end(); }

private:
    // Recurses into the smaller part and loops on the larger, so the depth stays logarithmic.
    void QuickSort(int32_t Low, int32_t High, const TCompare& Compare) {
        while (Low < High) {
            const T pivot = Items_[Low + (High - Low) / 2];
            int32_t i = Low;
            int32_t j = High;
            while (i <= j) {
                while (Compare(Items_[i], pivot) < 0) ++i;
                while (Compare(Items_[j], pivot) > 0) --j;
                if (i <= j) {
                    std::swap(Items_[i], Items_[j]);
                    ++i;
                    --j;
                }
            }
            if (j - Low < High - i) {
                if (Low < j) QuickSort(Low, j, Compare);
                Low = i;
            } else {
                if (i < High) QuickSort(i, High, Compare);
                High = j;
            }
        }
    }

    std::vector<T> Items_;
};

// A vector of 32-bit integers.
class TIntVector : public TVector<int32_t> {
public:
    std::string ClassName() const override { return "TIntVector"; }
};

// A vector of object pointers. An owning vector frees an element when it is deleted, removed,
// replaced, popped or cleared, and at its own end.
template <typename T>
class TObjectVector : public TBaseVector {
public:
    explicit TObjectVector(bool OwnsObjects) : OwnsObjects_(OwnsObjects) { Items_.reserve(Capacity_); }
    ~TObjectVector() override { Clear(); }
    TObjectVector(const TObjectVector&) = delete;
    TObjectVector& operator=(const TObjectVector&) = delete;

    bool OwnsObjects() const { return OwnsObjects_; }
    std::string ClassName() const override { return "TObjectVector"; }

    T* Get(int32_t Index) const { CheckIndex(Index); return Items_[Index]; }
    T* operator[](int32_t Index) const { return Get(Index); }
    // Replaces the item; an owning vector frees the one replaced.
    void Set(int32_t Index, T* Item) {
        CheckIndex(Index);
        T* old = Items_[Index];
        Items_[Index] = Item;
        if (old != Item) Free(old);
    }

    // An owning vector takes Item over.
    int32_t Add(T* Item) {
        GrowIfFull();
        Items_.push_back(Item);
        return Count_++;
    }
    int32_t Add(std::unique_ptr<T> Item) { return Add(Item.release()); }
    void Insert(int32_t Index, T* Item) {
        if (Index != Count_) CheckIndex(Index);
        GrowIfFull();
        Items_.insert(Items_.begin() + Index, Item);
        ++Count_;
    }
    void Delete(int32_t Index) {
        CheckIndex(Index);
        T* item = Items_[Index];
        Items_.erase(Items_.begin() + Index);
        --Count_;
        Free(item);
    }
    int32_t Remove(const T* Item) {
        const int32_t index = IndexOf(Item);
        if (index != VectorNotFound) Delete(index);
        return index;
    }
    int32_t IndexOf(const T* Item) const {
        for (int32_t i = 0; i < Count_; ++i)
            if (Items_[i] == Item) return i;
        return VectorNotFound;
    }
    void Exchange(int32_t A, int32_t B) {
        CheckIndex(A);
        CheckIndex(B);
        std::swap(Items_[A], Items_[B]);
    }
    void Push(T* Item) { Add(Item); }
    void Pop() {
        if (Count_ == 0) RaiseEmpty("Pop");
        Delete(Count_ - 1);
    }
    T* Peek() const {
        if (Count_ == 0) RaiseEmpty("Peek");
        return Items_[Count_ - 1];
    }
    void Clear() {
        // Last to first, and the list is emptied first, so a destructor never sees a half-freed list.
        std::vector<T*> items;
        items.swap(Items_);
        Count_ = 0;
        for (auto it = items.rbegin(); it != items.rend(); ++it) Free(*it);
    }
    void EnsureCapacity(int32_t Capacity) {
        SetCapacityAtLeast(Capacity);
        Items_.reserve(Capacity_);
    }
    // Only a vector that does not own its items can share another's; an owning one would free them
    // twice.
    void Assign(const TObjectVector& Source) {
        if (&Source == this) return;
        Assign(Source.Items_);
    }
    void Assign(const std::vector<T*>& Items) {
        if (OwnsObjects_) throw Exception(ClassName() + ": an owning vector cannot share items");
        EnsureCapacity(static_cast<int32_t>(Items.size()));
        Items_ = Items;
        Count_ = static_cast<int32_t>(Items.size());
    }

    auto begin() const { return Items_.begin(); }
    auto end() const { return Items_.end(); }

private:
    void Free(T* Item) {
        if (OwnsObjects_) delete Item;
    }

    bool OwnsObjects_;
    std::vector<T*> Items_;
};
