// The object model (TPersistent, TComponent, collections) and the stream family.
#include "Classes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared stream messages; the file stream reuses them as the first part of its longer error texts.
const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";
const char* const kInvalidPosition = "Invalid stream position";

// Largest block moved by one call of read()/write() or one step of CopyFrom.
constexpr int64_t kCopyBufferSize = 0xF000;

// Turns a system error number into its text for the file stream and save messages.
std::string SystemErrorText(int error) {
    return std::strerror(error);
}

}  // namespace

// Shared by the lists, components and collections; an index of 5 in a list of 3 gives "List index
// out of bounds (5)".
void RaiseListIndexError(int index) {
    throw EListError(Format("List index out of bounds (%d)", index));
}

// ---------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent& source) {
    // The source decides whether it can fill this object; classes that know their sources override
    // Assign and fall back to this.
    source.AssignTo(*this);
}

// Reached when neither side knows the other's class; the message names the source first, then the
// destination.
void TPersistent::AssignTo(TPersistent& dest) const {
    throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), dest.ClassName()));
}

// ---------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* owner) {
    // Joining the owner makes it responsible for deleting this component.
    if (owner) owner->InsertComponent(this);
}

void TComponent::Destroying() {
    // The flag check stops a subtree from being walked twice, for example when a derived
    // destructor already called Destroying.
    if (state_ & csDestroying) return;
    state_ |= csDestroying;
    // Every component in the owned tree carries csDestroying before any of them is freed.
    for (TComponent* child : components_) child->Destroying();
}

void TComponent::SetDesigning(bool value) {
    if (value) state_ |= csDesigning;
    else state_ &= ~csDesigning;
    for (TComponent* child : components_) child->SetDesigning(value);
}

// root is unused here; owned components that have a parent of their own are skipped, since they
// are stored with that parent.
void TComponent::GetChildren(const std::function<void(TComponent* child)>& proc, TComponent* root) const {
    (void)root;
    for (TComponent* child : components_)
        if (!child->HasParent()) proc(child);
}

TComponent::~TComponent() {
    Destroying();
    // Set after the flags so that RemoveComponent and Notification send nothing while the children
    // are freed.
    destroying_ = true;
    // Tell every component linked by FreeNotification, and unlink both directions first so that
    // a handler that looks at its own lists no longer finds this one.
    while (!freeNotifies_.empty()) {
        // Popping before notifying handles each link once, even if the handler calls
        // RemoveFreeNotification.
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, TOperation::opRemove);
    }
    // Free the owned components, last first.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        // Clearing owner_ first keeps the child's destructor from calling RemoveComponent on this
        // owner while its list is being emptied.
        child->owner_ = nullptr;
        delete child;
    }
    // Only a component freed directly, not by its owner, still has owner_ here; it leaves the
    // owner's list so the owner does not free it again.
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return components_[index];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // An empty name never matches, even a component whose own name is empty.
    if (name.empty()) return nullptr;
    for (TComponent* component : components_)
        if (SameText(component->Name(), name)) return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // Inserting into the same owner again does nothing, so a component is never listed twice.
    if (!component || component->owner_ == this) return;
    // A component has one owner at most: moving it removes it from the old owner first, with that
    // owner's opRemove notification.
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    // The base Notification ignores opInsert; derived classes may react to it.
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end()) return;
    // No removal notice goes out while this owner is itself being destroyed.
    if (!destroying_) Notification(component, TOperation::opRemove);
    components_.erase(std::find(components_.begin(), components_.end(), component));
    // From here the caller owns the component and must free it.
    component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    // Null and self are ignored, and each side checks for an existing entry, so linking twice
    // leaves one link.
    if (!component || component == this) return;
    // The link goes both ways: whichever of the two is freed first tells the other.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    auto& theirs = component->freeNotifies_;
    if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    // Both directions are removed; removing a link that does not exist changes nothing.
    if (!component) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                        freeNotifies_.end());
    auto& theirs = component->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // Owned components hear about removals too, so that a child pointing at a sibling can let go.
    if (operation != TOperation::opRemove || destroying_) return;
    for (TComponent* child : components_)
        if (child != component) child->Notification(component, operation);
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollectionItem::TCollectionItem(TCollection* collection) {
    // An item made without a collection has id -1 and index -1 until TCollection::Add adopts it.
    if (collection) {
        collection->items_.push_back(this);
        collection_ = collection;
        // Ids only grow, so an id is never reused within one collection, even after deletes.
        id_ = collection->nextId_++;
    }
}

void TCollectionItem::SetIndex(int index) {
    if (!collection_) return;
    auto& items = collection_->items_;
    // The target must be an existing slot; Count() itself is out of range here.
    if (index < 0 || index >= static_cast<int>(items.size())) RaiseListIndexError(index);
    int current = Index();
    if (current == index) return;
    // Erasing, then inserting at index, leaves the item exactly at index: moving A from 0 to 2 in
    // [A,B,C] gives [B,C,A].
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    // A move shifts several items, so the collection is told of a general change.
    Changed(true);
}

void TCollectionItem::Changed(bool allItems) {
    if (collection_) collection_->Changed(allItems ? nullptr : this);
}

TCollectionItem::~TCollectionItem() {
    if (collection_) {
        auto& items = collection_->items_;
        // Only the list is touched; Delete and Clear send the change notice themselves.
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

int TCollectionItem::Index() const {
    // A linear search, so asking for an index costs time in proportion to the collection's size.
    return collection_ ? collection_->IndexOf(this) : -1;
}

TCollection::TCollection(TItemFactory factory) : factory_(std::move(factory)) {}

TCollection::~TCollection() {
    while (!items_.empty()) delete items_.back();   // an item's destructor unlinks it
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[index];
}

TCollectionItem* TCollection::Add() {
    // The factory may build the item with this collection already, in which case it is already
    // listed and numbered.
    std::unique_ptr<TCollectionItem> created = factory_();
    if (!created) throw EListError("Collection item factory returned no item");
    TCollectionItem* item = created.get();
    // An item built for another collection, or none, is moved here and numbered from this
    // collection's counter.
    if (item->collection_ != this) {
        if (TCollection* previous = item->collection_) {
            auto& theirs = previous->items_;
            theirs.erase(std::remove(theirs.begin(), theirs.end(), item), theirs.end());
        }
        items_.push_back(item);
        item->collection_ = this;
        item->id_ = nextId_++;
    }
    // Until this point an exception, such as one from push_back, still frees the item through the
    // unique_ptr.
    created.release();   // owned by this collection from here on
    Changed();
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    // Count() is allowed and appends.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    TCollectionItem* item = Add();
    // Add placed the item last; it is moved to index, so a change is sent by Add and again here.
    items_.pop_back();
    items_.insert(items_.begin() + index, item);
    Changed();
    return item;
}

void TCollection::Delete(int index) {
    // Items checks the index; the item's destructor takes it out of the list.
    delete Items(index);
    Changed();
}

void TCollection::Clear() {
    if (items_.empty()) return;
    // The bracket turns the clear into one Update(nullptr) at EndUpdate.
    BeginUpdate();
    while (!items_.empty()) delete items_.back();
    Changed();
    EndUpdate();
}

void TCollection::Changed(TCollectionItem* item) {
    // Inside a bracket only the fact of a change is kept; the item passed is dropped, since
    // EndUpdate reports the whole collection.
    if (updateCount_ > 0) {
        pendingUpdate_ = true;
        return;
    }
    Update(item);
}

void TCollection::EndUpdate() {
    if (updateCount_ == 0) return;
    // Only the outermost EndUpdate reports, and only when a change came in; extra calls at zero do
    // nothing.
    if (--updateCount_ == 0 && pendingUpdate_) {
        pendingUpdate_ = false;
        Update(nullptr);
    }
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_)
        if (item->id_ == id) return item;
    return nullptr;
}

int TCollection::IndexOf(const TCollectionItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TCollection::Assign(const TPersistent& source) {
    if (&source == this) return;
    // Only a collection is copied item by item; any other source goes to the AssignTo fallback.
    if (const auto* other = dynamic_cast<const TCollection*>(&source)) {
        BeginUpdate();
        try {
            Clear();
            // Each copy is a new item from this collection's factory, filled through the item's
            // Assign.
            for (TCollectionItem* item : other->items_) Add()->Assign(*item);
        } catch (...) {
            // The bracket is closed even when an Assign throws; items added before the failure
            // remain.
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A zero count never calls Read; any short read, such as 10 of 16 bytes, raises.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(kWriteError);
}

int64_t TStream::Size() {
    // Found by seeking to the end and back; streams that know their size override this.
    int64_t position = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t newSize) {
    (void)newSize;
    throw EStreamError(Format("The size of a %s cannot be changed", ClassName()));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A negative count fails before anything is read.
    if (count < 0) throw EReadError(kReadError);
    if (count == 0) {
        // Count 0 rewinds the source and copies all of it, whatever its position was.
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is sized for the first block only: 100 bytes for a 100-byte copy, never more than
    // kCopyBufferSize.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
    int64_t left = count;
    while (left > 0) {
        // 0x20000 bytes go as 0xF000, 0xF000 and 0x2000; a short source raises partway, after the
        // earlier blocks are written.
        int64_t block = std::min(left, kCopyBufferSize);
        source.ReadBuffer(buffer.data(), block);
        WriteBuffer(buffer.data(), block);
        left -= block;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Memory streams

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
    // A position left past the end by a seek reads nothing.
    if (count <= 0 || position_ >= size_) return 0;
    // Only bytes up to the end are copied: 10 asked at position 95 of a 100-byte stream gives 5.
    int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // soEnd counts from size_, so Seek(-1, soEnd) on 100 bytes gives 99.
    int64_t base = origin == TSeekOrigin::soBeginning ? 0
                   : origin == TSeekOrigin::soCurrent ? position_
                                                      : size_;
    // The overflow test comes before the sum is formed; a negative target raises and leaves the
    // position unchanged, while any position past the end is accepted.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw EStreamError(kInvalidPosition);
    position_ = base + offset;
    return position_;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
    // Writes everything from the first byte, whatever the position, and leaves this stream's
    // position alone.
    if (size_ > 0) stream.WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
    SaveFileThroughTemporary(fileName, [this](TStream& file) { SaveToStream(file); });
}

TMemoryStream::~TMemoryStream() {
    // buffer_ came from realloc, so free matches it.
    std::free(buffer_);
}

void TMemoryStream::Reserve(int64_t Needed) {
    if (Needed <= capacity_) return;
    // Half again the old room, unless more is needed.
    int64_t capacity = capacity_ + capacity_ / 2;
    SetCapacity(capacity < Needed ? Needed : capacity);
}

void TMemoryStream::SetCapacity(int64_t Capacity) {
    // Asking for no more than the current room changes nothing.
    if (Capacity <= capacity_) return;
    // Sizes past what a size_t holds fail.
    if (static_cast<uint64_t>(Capacity) > std::numeric_limits<size_t>::max() / 2)
        throw EOutOfMemory(Format("Out of memory while allocating %d bytes", Capacity));
    // On failure realloc leaves the old buffer valid and still owned by this stream.
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<size_t>(Capacity)));
    if (!grown) throw EOutOfMemory(Format("Out of memory while allocating %d bytes", Capacity));
    buffer_ = grown;
    capacity_ = Capacity;
    // realloc may move the block, so memory_ is repointed at once with the size kept.
    SetPointer(buffer_, size_);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Keeps position_ + count from overflowing before end is formed.
    if (position_ > std::numeric_limits<int64_t>::max() - count) throw EWriteError(kWriteError);
    const int64_t end = position_ + count;
    if (end > size_) {
        Reserve(end);
        // Only a gap left by a seek past the end is zero-filled; the rest is written below.
        if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
        // Writes that stay inside the current size leave it unchanged.
        SetPointer(buffer_, end);
    }
    // Writing at position 10 of a 4-byte stream zeroes bytes 4 to 9 above, then copies from byte
    // 10.
    std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError(kInvalidPosition);
    if (newSize > size_) {
        Reserve(newSize);
        // Growth here zero-fills the added bytes, unlike Reserve alone.
        std::memset(buffer_ + size_, 0, static_cast<size_t>(newSize - size_));
    }
    SetPointer(buffer_, newSize);
    // Only a position past the new end is pulled back to it.
    if (position_ > newSize) position_ = newSize;
}

void TMemoryStream::Clear() {
    // Gives all memory back, unlike SetCapacity.
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    SetPointer(nullptr, 0);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    // The whole source is loaded from its start, whatever its position.
    stream.SetPosition(0);
    int64_t count = stream.Size();
    if (count < 0) throw EStreamError(kInvalidPosition);
    // Every byte is read over at once, so the new room is not cleared first; a read that fails
    // leaves the stream empty rather than holding bytes never written.
    Reserve(count);
    // The size is set before reading so that ReadBuffer fills memory_ directly.
    SetPointer(buffer_, count);
    position_ = 0;
    try {
        stream.ReadBuffer(memory_, count);
    } catch (...) {
        // The size drops to 0; the reserved room is kept.
        SetPointer(buffer_, 0);
        throw;
    }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* memory, int64_t size) {
    // A null pointer is accepted only for an empty view.
    if (size < 0 || (size > 0 && !memory)) throw EStreamError(kInvalidPosition);
    // The const is cast off only to fit the shared pointer field; this class's Write raises, so
    // the stream never writes there itself.
    SetPointer(static_cast<uint8_t*>(const_cast<void*>(memory)), size);
}

int64_t TReadOnlyMemoryStream::Write(const void* buffer, int64_t count) {
    (void)buffer;
    (void)count;
    // Any direct Write raises, even of 0 bytes; WriteBuffer with 0 never calls it.
    throw EWriteError(kWriteError);
}

TStringStream::TStringStream(const std::string& s) {
    // The string's bytes are copied in, then the position is rewound so reads start at the first
    // byte.
    WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
    SetPosition(0);
}

std::string TStringStream::DataString() const {
    // Returns the whole content whatever the position; an empty stream gives an empty string.
    return size_ > 0 ? std::string(reinterpret_cast<const char*>(memory_), static_cast<size_t>(size_))
                     : std::string();
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    // fmCreate is matched as the whole value, so it cannot be combined with share flags; 0666 is
    // trimmed by the umask.
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError(
                Format("Cannot create file \"%s\". %s", fileName, SystemErrorText(errno)));
    } else {
        // Only the low two bits choose the access; the share flags above them are ignored, and 3
        // opens for reading.
        int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                     : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                     : O_RDONLY;
        fd_ = ::open(fileName.c_str(), access | O_CLOEXEC);
        if (fd_ < 0)
            throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName, SystemErrorText(errno)));
    }
    // Linux opens a folder for reading; the framework's file streams never do.
    struct stat info {};
    // The check follows the open because a read-only open of a folder succeeds.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName, SystemErrorText(EISDIR)));
    }
}

TFileStream::~TFileStream() {
    // A handle given up through ReleaseHandle is -1 and is not closed here.
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        // Each call moves at most INT_MAX bytes, so larger counts take several calls.
        size_t block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        ssize_t n = ::read(fd_, out + done, block);
        // A call cut short by a signal is retried; other errors raise with the system's text.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError(Format("%s. %s", kReadError, SystemErrorText(errno)));
        // End of file ends the loop with a short count, which ReadBuffer turns into an error.
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        size_t block = static_cast<size_t>(std::min<int64_t>(count - done, INT_MAX));
        // As with reading, a call cut short by a signal is retried.
        ssize_t n = ::write(fd_, in + done, block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // disk full or an I/O error: a short count, WriteBuffer raises
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result < 0) throw EStreamError(Format("%s. %s", kInvalidPosition, SystemErrorText(errno)));
    return result;
}

void TFileStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError(kInvalidPosition);
    int64_t position = Position();
    // ftruncate cuts the file or extends it with zero bytes; it does not move the position.
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        throw EStreamError(
            Format("Cannot set the size of \"%s\". %s", fileName_, SystemErrorText(errno)));
    // The position read before truncating is pulled back only when it now lies past the end.
    if (position > newSize) Seek(newSize, TSeekOrigin::soBeginning);
}

// ---------------------------------------------------------------------------------------------
// TFileSave

namespace {

// Gives closeCall a plain function to point at by default.
int CloseHandle(int handle) { return ::close(handle); }

// The calls Commit and SyncFolder make; atomics let SetFileSaveCalls swap them from any thread.
std::atomic<int (*)(int)> syncDataCall{::fdatasync};
std::atomic<int (*)(int)> closeCall{CloseHandle};
std::atomic<int (*)(int)> syncFolderCall{::fsync};

// A file system that cannot flush (some network and user-space ones say so with EINVAL) keeps the
// data as well as it can; that is no failed save.
bool CannotSync(int code) { return code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS; }

// Flushes the entries of Folder: 0, or the system's error number. A folder that may be written but
// not read cannot be opened for it, and is left as the system keeps it.
int SyncFolder(const std::string& folder) {
    const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as flushed.
    if (handle < 0) return 0;
    // errno is taken right after the call, before close can change it.
    const int failure = syncFolderCall.load()(handle) == 0 ? 0 : errno;
    ::close(handle);
    return CannotSync(failure) ? 0 : failure;
}

// The folders that the saves of this thread's outermost batch renamed into.
struct TSaveBatchState {
    int depth = 0;
    std::vector<std::string> folders;
};
// Per thread, so one thread's batch never holds back another thread's folder flushes.
thread_local TSaveBatchState saveBatch;

}  // namespace

TFileSaveCalls SetFileSaveCalls(const TFileSaveCalls& calls) {
    // A null entry puts back the system's own call; the old calls are returned so a test can
    // restore them.
    return {syncDataCall.exchange(calls.SyncData ? calls.SyncData : ::fdatasync),
            closeCall.exchange(calls.Close ? calls.Close : CloseHandle),
            syncFolderCall.exchange(calls.SyncFolder ? calls.SyncFolder : ::fsync)};
}

TFileSaveBatch::TFileSaveBatch() { ++saveBatch.depth; }

TFileSaveBatch::~TFileSaveBatch() {
    // Inner batches end without flushing.
    if (--saveBatch.depth > 0) return;
    // Kept so that ending a batch does not change what a failed save left in errno.
    const int reason = errno;
    // The list is swapped out empty before the loop; flush failures are dropped here.
    for (const std::string& folder : std::exchange(saveBatch.folders, {})) SyncFolder(folder);
    errno = reason;
}

TFileSave::TFileSave(const std::string& fileName) : fileName_(fileName) {
    namespace fs = std::filesystem;
    fs::path target(fileName);
    std::error_code error;
    // A link is resolved so the rename replaces the file it names, not the link; if resolving
    // fails, the link path itself is used.
    if (fs::is_symlink(target, error)) {
        const fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) target = resolved;
    }
    target_ = target.string();
    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0;
    // An existing file that may not be written fails here, before any temporary file is made.
    if (replacing && ::access(target_.c_str(), W_OK) != 0) Raise(errno);
    // The new file takes the old one's permission bits, or 0666 less the umask for a new file.
    const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;
    // The process id and a counter make the name; O_EXCL makes sure no file of the user's is
    // taken for it.
    static std::atomic<uint32_t> counter{0};
    // A name already taken is tried again with the next counter value, up to 101 attempts; any
    // other error raises at once.
    for (int attempt = 0; temporary_.empty(); ++attempt) {
        const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const std::string candidate = TemporaryPathBeside(target_, ".", suffix);
        // The handle is closed at once; the file only holds the name until TFileStream reopens it
        // below.
        const int handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (handle >= 0) {
            ::close(handle);
            temporary_ = candidate;
        } else if (errno != EEXIST || attempt >= 100) {
            Raise(errno);
        }
    }
    // The umask may have taken bits from the replaced file's permissions.
    if (replacing) ::chmod(temporary_.c_str(), mode);
    try {
        stream_ = std::make_unique<TFileStream>(temporary_, fmCreate);
    } catch (...) {
        // errno is saved before unlink can change it, so the reason reported is the open's.
        const int reason = errno;
        ::unlink(temporary_.c_str());
        Raise(reason);
    }
}

TFileSave::~TFileSave() {
    // The caller may still read errno for the reason of a failed write.
    const int reason = errno;
    stream_.reset();
    // After a Commit temporary_ is empty, so only an uncommitted save removes its file.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    errno = reason;
}

void TFileSave::Raise(int code) const {
    // errno carries the code out with the exception, as the class promises.
    errno = code;
    // The message names the path as given, expanded, not the resolved target.
    throw EFCreateError(Format(SFCreateErrorEx, ExpandFileName(fileName_), SystemErrorText(code)));
}

void TFileSave::Commit() {
    // The data and the close come first: a failure there leaves FileName as it was. The handle is
    // closed in every case.
    if (!stream_) Raise(EBADF);   // committed already
    // Taking the handle lets the sync and close results be checked here; resetting the stream then
    // closes nothing.
    const int handle = stream_->ReleaseHandle();
    stream_.reset();
    int failure = syncDataCall.load()(handle) == 0 ? 0 : errno;
    if (CannotSync(failure)) failure = 0;
    // The close always runs; its error counts only when the sync did not fail already.
    if (closeCall.load()(handle) != 0 && failure == 0) failure = errno;
    // temporary_ is emptied before the rename, so the destructor never unlinks a file that now
    // holds the target's name.
    const std::string temporary = std::exchange(temporary_, std::string());
    if (failure == 0 && std::rename(temporary.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        Raise(failure);
    }
    const std::string folder = ExtractFilePath(target_);
    // In a batch the folder is noted once and flushed when the batch ends, and this Commit reports
    // no folder failure.
    if (saveBatch.depth > 0) {
        if (std::find(saveBatch.folders.begin(), saveBatch.folders.end(), folder) == saveBatch.folders.end())
            saveBatch.folders.push_back(folder);
        return;
    }
    // The file is in place by now; a folder that cannot be flushed means a disk that fails, which
    // the user learns of.
    if (const int folderFailure = SyncFolder(folder)) Raise(folderFailure);
}

void SaveFileThroughTemporary(const std::string& fileName, const std::function<void(TStream&)>& write) {
    // If write throws, the TFileSave destructor removes the temporary file and fileName is
    // untouched.
    TFileSave file(fileName);
    write(file.Stream());
    file.Commit();
}
