// Item lists, hash set, byte buffer, quick sort and stream strings of the image library.

#include "imagecore/ieutilsLists.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Returns nullptr for a size of 0 or less, so an empty list or buffer holds no block at all. A
// size above the int32 maximum raises EOutOfMemory. The bytes of a new block are left
// uninitialised.
std::unique_ptr<uint8_t[]> NewBlock(int64_t bytes) {
    if (bytes <= 0) return nullptr;
    if (bytes > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
}

}  // namespace

// =============================================================================================
// TIEList

void TIEList::SetCount(int32_t newCount) {
    // Every call allocates a fresh block, even when shrinking. Example: 5 items of 8 bytes cut to
    // 3 gives a 24-byte block, and keep copies those 24 bytes.
    newCount = std::max(newCount, 0);
    std::unique_ptr<uint8_t[]> block = NewBlock(int64_t(newCount) * itemSize_);
    const int64_t keep = int64_t(std::min(count_, newCount)) * itemSize_;
    if (keep > 0) std::memcpy(block.get(), storage_.get(), static_cast<size_t>(keep));
    storage_ = std::move(block);
    count_ = newCount;
    changed_ |= 1;
}

void TIEList::Delete(int32_t index) {
    if (index < 0 || index >= count_) return;
    // Rebuilds the block without the item. Example: 4 items of 4 bytes, deleting index 1, copies 4
    // bytes before it and 8 bytes that start at offset 8.
    std::unique_ptr<uint8_t[]> block = NewBlock(int64_t(count_ - 1) * itemSize_);
    const int64_t before = int64_t(index) * itemSize_;
    const int64_t after = int64_t(count_ - 1 - index) * itemSize_;
    if (before > 0) std::memcpy(block.get(), storage_.get(), static_cast<size_t>(before));
    if (after > 0)
        std::memcpy(block.get() + before, storage_.get() + before + itemSize_, static_cast<size_t>(after));
    storage_ = std::move(block);
    --count_;
    changed_ |= 1;
}

void TIEList::Clear() {
    count_ = 0;
    storage_.reset();
    changed_ = 0;
}

void TIEList::Assign(const TIEList* source) {
    // A null source and a source that is this list are both skipped. Note that in this case the
    // change flags are not copied.
    if (source == nullptr || source == this) return;
    std::unique_ptr<uint8_t[]> block = NewBlock(int64_t(source->count_) * source->itemSize_);
    // block is null when the source has no items or item size 0, and then nothing is copied.
    if (block) std::memcpy(block.get(), source->storage_.get(), size_t(source->count_) * size_t(source->itemSize_));
    storage_ = std::move(block);
    count_ = source->count_;
    itemSize_ = source->itemSize_;
    changed_ = source->changed_;
}

int32_t TIEList::AddItem(const void* item) {
    // The new index is taken before growing. SetCount replaces the storage, so GetItem must be
    // called only after it.
    const int32_t index = count_;
    SetCount(count_ + 1);
    if (itemSize_ > 0) std::memcpy(GetItem(index), item, static_cast<size_t>(itemSize_));
    changed_ |= 1;
    return index;
}

void TIEDoubleList::Clear() {
    TIEList::Clear();
    // The base Clear keeps the item size, so it is set back to the size of a double here.
    SetItemSize(8);
    rangeMin_ = rangeMax_ = rangeStep_ = currentValue_ = 0;
}

void TIEDoubleList::Assign(const TIEList* source) {
    if (source == nullptr) return;
    // The type is checked before anything is copied, so a wrong source leaves this list untouched
    // when EInvalidCast is raised.
    const auto* other = dynamic_cast<const TIEDoubleList*>(source);
    if (other == nullptr) throw EInvalidCast(SInvalidCast);
    TIEList::Assign(source);
    rangeMin_ = other->rangeMin_;
    rangeMax_ = other->rangeMax_;
    rangeStep_ = other->rangeStep_;
    currentValue_ = other->currentValue_;
}

void TIEIntegerList::Clear() {
    TIEList::Clear();
    SetItemSize(4);
    rangeMin_ = rangeMax_ = rangeStep_ = currentValue_ = 0;
}

void TIEIntegerList::Assign(const TIEList* source) {
    if (source == nullptr) return;
    const auto* other = dynamic_cast<const TIEIntegerList*>(source);
    if (other == nullptr) throw EInvalidCast(SInvalidCast);
    TIEList::Assign(source);
    rangeMin_ = other->rangeMin_;
    rangeMax_ = other->rangeMax_;
    rangeStep_ = other->rangeStep_;
    currentValue_ = other->currentValue_;
}

// =============================================================================================
// THash1

THash1::THash1(int32_t bits) : bits_(std::clamp(bits, 0, 24)), bucketCount_(1u << bits_) {
    // Each bucket gets one entry in each of the four arrays and starts empty (state 0).
    // bucketCount_ was derived from the already clamped bits_.
    content_.assign(bucketCount_, 0);
    chain_.assign(bucketCount_, nullptr);
    state_.assign(bucketCount_, 0);
    data_.assign(bucketCount_, 0);
}

THash1Item* THash1::NewItem(uint32_t key) {
    items_.push_back(std::make_unique<THash1Item>());
    THash1Item* item = items_.back().get();
    item->Key = key;
    return item;
}

bool THash1::InsertEx(uint32_t key, uint32_t& index, THash1Item*& item) {
    item = nullptr;
    // Masks the low Bits bits of the key. Example: with 4 bits (16 buckets), key 0x123 lands in
    // bucket 3.
    index = KeyToIndex(key);
    switch (state_[index]) {
        case 0:
            state_[index] = 1;
            content_[index] = key;
            break;
        case 1: {
            // A duplicate returns false, and neither the bucket nor keyCount_ changes.
            if (content_[index] == key) return false;
            // The bucket becomes a chain; the key that was there stays first with its data.
            item = NewItem(key);
            // The former single key is copied into the first chain item together with its data.
            // The new key follows it, and only the new key is reported through item.
            THash1Item* old = NewItem(content_[index]);
            old->Data = data_[index];
            old->Next = item;
            chain_[index] = old;
            state_[index] = 2;
            break;
        }
        default: {
            // Walks the whole chain, both to reject a duplicate and to find the tail where the new
            // key is appended.
            THash1Item* last = chain_[index];
            for (THash1Item* walk = last; walk != nullptr; walk = walk->Next) {
                if (walk->Key == key) return false;
                last = walk;
            }
            item = NewItem(key);
            last->Next = item;
            break;
        }
    }
    // Counts only keys that were actually added.
    ++keyCount_;
    return true;
}

bool THash1::Insert(uint32_t key) {
    uint32_t index = 0;
    THash1Item* item = nullptr;
    return InsertEx(key, index, item);
}

// =============================================================================================
// TIEByteArray

TIEByteArray::TIEByteArray() : capacity_(8192), data_(NewBlock(8192)) {}

// Copies at most the bytes in use that fit into the new capacity.
void TIEByteArray::Reallocate(int32_t newCapacity) {
    std::unique_ptr<uint8_t[]> block = NewBlock(newCapacity);
    const int32_t keep = std::min(size_, newCapacity);
    if (keep > 0) std::memcpy(block.get(), data_.get(), static_cast<size_t>(keep));
    data_ = std::move(block);
    capacity_ = newCapacity;
}

void TIEByteArray::SetSize(int32_t newSize) {
    newSize = std::max(newSize, 0);
    // Keeps newSize + blockSize_ within int32, since that sum becomes the new capacity.
    if (newSize > std::numeric_limits<int32_t>::max() - blockSize_) throw EOutOfMemory("Out of memory");
    if (newSize > size_) {
        // Growth reallocates only when the capacity is passed. Example: from capacity 8192,
        // SetSize(9000) gives capacity 17192.
        if (newSize > capacity_) Reallocate(newSize + blockSize_);
    } else if (newSize < capacity_ - blockSize_) {
        // size_ is cut first so Reallocate copies only the bytes that remain. Example: size 9000,
        // capacity 17192, SetSize(100): 100 < 9000, so the new capacity is 8292 with 100 bytes
        // kept.
        size_ = std::min(size_, newSize);
        Reallocate(newSize + blockSize_);
    }
    size_ = newSize;
}

void TIEByteArray::AppendByte(uint8_t value) {
    SetSize(size_ + 1);
    data_[size_ - 1] = value;
}

int32_t TIEByteArray::AppendFromStream(TStream& stream, int32_t count) {
    // Only what the stream still holds is reserved, so a count taken from a file cannot make a
    // block larger than the file.
    const int64_t remaining = stream.Size() - stream.Position();
    // A negative count becomes 0. The count is also kept small enough that size_ + count cannot
    // pass the int32 maximum.
    count = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(count, remaining), 0,
                                                     std::numeric_limits<int32_t>::max() - size_));
    const int32_t oldSize = size_;
    SetSize(oldSize + count);
    const int32_t got = count > 0 ? static_cast<int32_t>(stream.Read(data_.get() + oldSize, count)) : 0;
    // On a short read the buffer is trimmed back so Size counts only the bytes that came.
    if (got < count) SetSize(oldSize + got);
    return got;
}

// =============================================================================================
// Sorting

void IEQuickSortRange(int32_t l, int32_t r, TIEExchangeProcedure exchange, void* exchangeData,
                      TIECompareFunction compare, void* compareData) {
    int32_t i = 0;
    do {
        i = l;
        int32_t j = r;
        // The pivot is followed by index as the exchanges move it.
        int32_t p = static_cast<int32_t>((uint32_t(l) + uint32_t(r)) >> 1);
        do {
            while (compare(compareData, i, p) < 0) ++i;
            while (compare(compareData, j, p) > 0) --j;
            if (i <= j) {
                exchange(exchangeData, i, j);
                // Comparison goes by index, so when the pivot item is swapped, p must follow it to
                // its new slot or later comparisons would use a different item.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part is sorted by recursion. The right part is handled by the outer loop,
        // with l moved up to i.
        if (l < j) IEQuickSortRange(l, j, exchange, exchangeData, compare, compareData);
        l = i;
    } while (i < r);
}

void IEQuickSort(int32_t count, TIEExchangeProcedure exchange, void* exchangeData,
                 TIECompareFunction compare, void* compareData) {
    if (count > 0) IEQuickSortRange(0, count - 1, exchange, exchangeData, compare, compareData);
}

// =============================================================================================
// Strings in streams

void IEStreamWriteString(TStream& stream, const std::string& text) {
    // The length is truncated to 32 bits and written low byte first.
    const auto length = static_cast<uint32_t>(text.size());
    const uint8_t bytes[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    stream.WriteBuffer(bytes, 4);
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void IEStreamReadString(TStream& stream, std::string& text) {
    uint8_t bytes[4] = {};
    stream.ReadBuffer(bytes, 4);
    // A stored length of 2^31 or more turns negative here and is rejected below.
    const auto length = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                             uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    // The length is checked against the bytes left before any memory is allocated, so a corrupt
    // length cannot cause a huge allocation.
    if (length < 0 || length > stream.Size() - stream.Position()) throw EReadError(SReadError);
    // Reading goes into a temporary, so text stays unchanged if ReadBuffer raises.
    std::string read(static_cast<size_t>(length), '\0');
    stream.ReadBuffer(read.data(), length);
    text = std::move(read);
}
