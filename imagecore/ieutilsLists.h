// Small containers shared by the image library: a list of fixed-size items with two range-carrying
// specialisations and a record list, a hash set of 32-bit keys, a growable byte buffer, an
// index-based quick sort driven by callbacks, and a length-prefixed string in a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// =============================================================================================
// Item lists

// A list of Count items of ItemSize bytes each, in one contiguous block. Bit 0 of the change flags
// is set by every operation that changes the items and cleared by Clear.
class TIEList : public TObject {
public:
    TIEList() { TIEList::Clear(); }
    ~TIEList() override = default;
    TIEList(const TIEList&) = delete;
    TIEList& operator=(const TIEList&) = delete;

    // Keeps the first min(Count, newCount) items; items past the old count are not initialised.
    // A negative count is taken as 0.
    virtual void SetCount(int32_t newCount);
    // Ignores an index outside 0..Count-1 (the change flags stay as they are).
    virtual void Delete(int32_t index);
    // Count 0, storage freed, change flags 0.
    virtual void Clear();
    // Copies count, item size, change flags and items; nothing for no source.
    virtual void Assign(const TIEList* source);

    // Appends a copy of ItemSize bytes from item; returns its index.
    int32_t AddItem(const void* item);
    // Address of item index; the index must lie within 0..Count-1.
    uint8_t* GetItem(int32_t index) { return storage_.get() + int64_t(index) * itemSize_; }
    const uint8_t* GetItem(int32_t index) const { return storage_.get() + int64_t(index) * itemSize_; }

    int32_t Count() const { return count_; }
    int32_t ItemSize() const { return itemSize_; }
    uint8_t Changed() const { return changed_; }
    std::string ClassName() const override { return "TIEList"; }

protected:
    void SetItemSize(int32_t itemSize) { itemSize_ = itemSize; }

private:
    std::unique_ptr<uint8_t[]> storage_;
    int32_t count_ = 0;
    int32_t itemSize_ = 0;
    uint8_t changed_ = 0;
};

// A list of doubles with a numeric range (minimum, maximum, step) and a current value.
class TIEDoubleList : public TIEList {
public:
    TIEDoubleList() { TIEDoubleList::Clear(); }
    // Items, item size 8 and the range fields zeroed.
    void Clear() override;
    // Nothing for no source; raises EInvalidCast when source is not a TIEDoubleList (this list
    // is then left as it was).
    void Assign(const TIEList* source) override;
    double& Items(int32_t index) { return *reinterpret_cast<double*>(GetItem(index)); }

    double RangeMin() const { return rangeMin_; }
    void SetRangeMin(double value) { rangeMin_ = value; }
    double RangeMax() const { return rangeMax_; }
    void SetRangeMax(double value) { rangeMax_ = value; }
    double RangeStep() const { return rangeStep_; }
    void SetRangeStep(double value) { rangeStep_ = value; }
    double CurrentValue() const { return currentValue_; }
    void SetCurrentValue(double value) { currentValue_ = value; }
    std::string ClassName() const override { return "TIEDoubleList"; }

private:
    double rangeMin_ = 0;
    double rangeMax_ = 0;
    double rangeStep_ = 0;
    double currentValue_ = 0;
};

// A list of 32-bit signed integers with a numeric range (minimum, maximum, step) and a current
// value.
class TIEIntegerList : public TIEList {
public:
    TIEIntegerList() { TIEIntegerList::Clear(); }
    // Items, item size 4 and the range fields zeroed.
    void Clear() override;
    // Nothing for no source; raises EInvalidCast when source is not a TIEIntegerList (this list
    // is then left as it was).
    void Assign(const TIEList* source) override;
    int32_t& Items(int32_t index) { return *reinterpret_cast<int32_t*>(GetItem(index)); }

    int32_t RangeMin() const { return rangeMin_; }
    void SetRangeMin(int32_t value) { rangeMin_ = value; }
    int32_t RangeMax() const { return rangeMax_; }
    void SetRangeMax(int32_t value) { rangeMax_ = value; }
    int32_t RangeStep() const { return rangeStep_; }
    void SetRangeStep(int32_t value) { rangeStep_ = value; }
    int32_t CurrentValue() const { return currentValue_; }
    void SetCurrentValue(int32_t value) { currentValue_ = value; }
    std::string ClassName() const override { return "TIEIntegerList"; }

private:
    int32_t rangeMin_ = 0;
    int32_t rangeMax_ = 0;
    int32_t rangeStep_ = 0;
    int32_t currentValue_ = 0;
};

// A list of records whose size the creator gives.
class TIERecordList : public TIEList {
public:
    explicit TIERecordList(int32_t itemSize) { SetItemSize(itemSize > 0 ? itemSize : 0); }
    // Returns the index of the new record.
    int32_t Add(const void* record) { return AddItem(record); }
    std::string ClassName() const override { return "TIERecordList"; }
};

// =============================================================================================
// Hash set of 32-bit keys

// One key of a bucket that holds more than one key.
class THash1Item : public TObject {
public:
    uint32_t Key = 0;
    THash1Item* Next = nullptr;   // borrowed: the hash set owns every item
    int32_t Data = 0;
};

// A set of 32-bit keys in 2^Bits buckets. A bucket is empty (state 0), holds one key directly
// (state 1, its data in the bucket's data entry) or a chain of THash1Item (state 2).
class THash1 : public TObject {
public:
    // Bits is taken within 0..24 (at most 16 Mi buckets).
    explicit THash1(int32_t bits);
    ~THash1() override = default;
    THash1(const THash1&) = delete;
    THash1& operator=(const THash1&) = delete;

    uint32_t KeyToIndex(uint32_t key) const { return key & (bucketCount_ - 1); }
    // True when key was not yet present. index receives key's bucket; item receives the new chain
    // item when the key went into a chain, else nullptr (then the bucket's data entry is its data).
    bool InsertEx(uint32_t key, uint32_t& index, THash1Item*& item);
    bool Insert(uint32_t key);

    int32_t Bits() const { return bits_; }
    uint32_t BucketCount() const { return bucketCount_; }
    int32_t KeyCount() const { return keyCount_; }
    // Bucket state: 0 empty, 1 one key (BucketKey), 2 a chain starting at BucketChain.
    uint8_t BucketState(uint32_t index) const { return state_[index]; }
    uint32_t BucketKey(uint32_t index) const { return content_[index]; }
    THash1Item* BucketChain(uint32_t index) const { return chain_[index]; }
    int32_t& BucketData(uint32_t index) { return data_[index]; }
    std::string ClassName() const override { return "THash1"; }

private:
    THash1Item* NewItem(uint32_t key);

    std::vector<uint32_t> content_;
    std::vector<THash1Item*> chain_;
    std::vector<uint8_t> state_;
    std::vector<int32_t> data_;
    std::vector<std::unique_ptr<THash1Item>> items_;   // owner of every chain item
    int32_t bits_ = 0;
    uint32_t bucketCount_ = 1;
    int32_t keyCount_ = 0;
};

// =============================================================================================
// Byte buffer

// A growable byte buffer that grows and shrinks its block in steps of BlockSize (8192) bytes.
class TIEByteArray : public TObject {
public:
    TIEByteArray();
    ~TIEByteArray() override = default;
    TIEByteArray(const TIEByteArray&) = delete;
    TIEByteArray& operator=(const TIEByteArray&) = delete;

    // Growing beyond the capacity, or shrinking below capacity - BlockSize, moves the bytes in use
    // to a new block of newSize + BlockSize bytes. A negative size is taken as 0; a size whose
    // block would not fit in 32 bits raises EOutOfMemory.
    void SetSize(int32_t newSize);
    void AppendByte(uint8_t value);
    // Appends up to count bytes read from stream's position; returns how many came.
    int32_t AppendFromStream(TStream& stream, int32_t count);

    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }
    int32_t BlockSize() const { return blockSize_; }
    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    std::string ClassName() const override { return "TIEByteArray"; }

private:
    void Reallocate(int32_t newCapacity);

    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t blockSize_ = 8192;
    std::unique_ptr<uint8_t[]> data_;
};

// =============================================================================================
// Sorting

// Compare(data, i, j): negative, zero or positive for item i before, equal to or after item j.
using TIECompareFunction = int32_t (*)(void* compareData, int32_t i, int32_t j);
// Exchange(data, i, j): swaps items i and j of the container.
using TIEExchangeProcedure = void (*)(void* exchangeData, int32_t i, int32_t j);

// Sorts items 0..count-1 of any container through the two callbacks (not stable). Nothing is
// called for a count of 0 or less.
void IEQuickSort(int32_t count, TIEExchangeProcedure exchange, void* exchangeData,
                 TIECompareFunction compare, void* compareData);
// The worker: sorts items l..r.
void IEQuickSortRange(int32_t l, int32_t r, TIEExchangeProcedure exchange, void* exchangeData,
                      TIECompareFunction compare, void* compareData);

// =============================================================================================
// Strings in streams

// The length as a 32-bit little-endian integer, then the 8-bit characters without a terminator.
void IEStreamWriteString(TStream& stream, const std::string& text);
// Reads a string written by IEStreamWriteString. Raises EReadError "Stream read error" when the
// length is negative or more than the stream still holds (text is then left as it was).
void IEStreamReadString(TStream& stream, std::string& text);
