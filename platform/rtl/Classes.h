// The framework's object model and containers: TObject, TPersistent, TComponent, collections,
// lists, string lists and the stream family.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
    // Name of the object's class, as the framework's ClassName ("TObject" by default).
    virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TFiler;

// Scheduling priority of a worker thread.
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A class reference: a function that creates a new object of a class derived from Base. Registries
// that create objects by class (tag codes, extension labels) hold these:
//   TClassRef<TBase> ref = ClassRef<TDerived, TBase>();  std::unique_ptr<TBase> obj = ref();
template <typename Base>
using TClassRef = std::unique_ptr<Base> (*)();

template <typename Derived, typename Base>
std::unique_ptr<Base> CreateInstance() { return std::make_unique<Derived>(); }

template <typename Derived, typename Base>
constexpr TClassRef<Base> ClassRef() { return &CreateInstance<Derived, Base>; }

// The framework stores small integers in object slots (a string list entry's object, a list item).
inline TObject* IntToObject(intptr_t value) { return reinterpret_cast<TObject*>(value); }
inline intptr_t ObjectToInt(const TObject* object) { return reinterpret_cast<intptr_t>(object); }

// An object that can copy itself from another: Assign asks the source's AssignTo when it does not
// know the source's class, and AssignTo raises EConvertError "Cannot assign a %s to a %s".
class TPersistent : public TObject {
public:
    virtual void Assign(const TPersistent& source);
    std::string ClassName() const override { return "TPersistent"; }
    // Names the properties that the object stores beside its published ones (rtl/Filer.h): a
    // reader or writer calls it after the published properties. The default defines none.
    virtual void DefineProperties(TFiler& filer) { (void)filer; }

protected:
    virtual void AssignTo(TPersistent& dest) const;
};

// Owner-based freeing: a component frees the components it owns when it is destroyed, and tells
// the components that asked for free notification.
// Component state flags.
enum TComponentStateFlag : uint16_t {
    csLoading = 1, csReading = 2, csWriting = 4, csDestroying = 8, csDesigning = 16, csAncestor = 32,
    csUpdating = 64, csFixups = 128, csFreeNotification = 256, csInline = 512, csDesignInstance = 1024
};
using TComponentState = uint16_t;

class TComponent : public TPersistent {
public:
    enum class TOperation { opInsert, opRemove };
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);   // takes ownership
    void RemoveComponent(TComponent* component);   // gives ownership back to the caller
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    std::string ClassName() const override { return "TComponent"; }

    TComponentState ComponentState() const { return state_; }
    // Marks the component (and what it owns) as being destroyed; a derived destructor calls it
    // first, so that handlers reached while it runs can tell.
    void Destroying();
    // Design state, for the component and everything it owns.
    void SetDesigning(bool value);
    // Loading: BeginLoading sets csLoading and csReading; Loaded clears them once the
    // component's settings are all in.
    void BeginLoading() { state_ |= csLoading | csReading; }
    virtual void Loaded() { state_ &= ~(csLoading | csReading); }
    // Components that have a parent of their own (controls, menu items) name it here.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    // A component read from a stream is given the component it was stored in (its parent
    // control or menu item); the default ignores it.
    virtual void SetParentComponent(TComponent* parent) { (void)parent; }
    // Calls proc for each child component that is stored with this one (the owned ones by
    // default).
    virtual void GetChildren(const std::function<void(TComponent* child)>& proc, TComponent* root) const;

protected:
    virtual void Notification(TComponent* component, TOperation operation);

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    std::string name_;
    int tag_ = 0;
    bool destroying_ = false;
    TComponentState state_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Lists. TList holds non-owning pointers; TObjectList owns its items when OwnsObjects is set and
// frees them last to first on Clear. Index errors raise EListError "List index out of bounds (%d)".

[[noreturn]] void RaiseListIndexError(int index);

template <typename T>
class TList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int index) const { Check(index); return items_[index]; }
    T* operator[](int index) const { return Items(index); }
    void SetItem(int index, T* item) { Check(index); items_[index] = item; }
    int Add(T* item) { items_.push_back(item); return Count() - 1; }
    void Insert(int index, T* item) {
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        items_.insert(items_.begin() + index, item);
    }
    void Delete(int index) { Check(index); items_.erase(items_.begin() + index); }
    int IndexOf(const T* item) const {
        for (int i = 0; i < Count(); ++i)
            if (items_[i] == item) return i;
        return -1;
    }
    int Remove(const T* item) { int i = IndexOf(item); if (i >= 0) Delete(i); return i; }
    void Exchange(int a, int b) { Check(a); Check(b); std::swap(items_[a], items_[b]); }
    void Move(int from, int to) { Check(to); T* item = Items(from); Delete(from); Insert(to, item); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }
    void Clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    void Check(int index) const { if (index < 0 || index >= Count()) RaiseListIndexError(index); }
    std::vector<T*> items_;
};

template <typename T>
class TObjectList {
public:
    explicit TObjectList(bool ownsObjects = true) : owns_(ownsObjects) {}
    ~TObjectList() { Clear(); }
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    bool OwnsObjects() const { return owns_; }
    void SetOwnsObjects(bool owns) { owns_ = owns; }
    int Count() const { return list_.Count(); }
    T* Items(int index) const { return list_.Items(index); }
    T* operator[](int index) const { return list_.Items(index); }
    int Add(std::unique_ptr<T> item) { return list_.Add(item.release()); }
    int AddRef(T* item) { return list_.Add(item); }   // for lists that do not own
    void Insert(int index, std::unique_ptr<T> item) { list_.Insert(index, item.get()); item.release(); }
    int IndexOf(const T* item) const { return list_.IndexOf(item); }
    // Deletes the entry, freeing the item when the list owns it.
    void Delete(int index) { T* item = list_.Items(index); list_.Delete(index); if (owns_) delete item; }
    int Remove(const T* item) { int i = IndexOf(item); if (i >= 0) Delete(i); return i; }
    // Takes the item out without freeing it.
    std::unique_ptr<T> Extract(int index) { T* item = list_.Items(index); list_.Delete(index); return std::unique_ptr<T>(item); }
    void Exchange(int a, int b) { list_.Exchange(a, b); }
    void Move(int from, int to) { list_.Move(from, to); }
    T* First() const { return list_.First(); }
    T* Last() const { return list_.Last(); }
    void Clear() {
        for (int i = Count() - 1; i >= 0; --i) {
            T* item = list_.Items(i);
            list_.Delete(i);
            if (owns_) delete item;
        }
    }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    TList<T> list_;
    bool owns_;
};

// ---------------------------------------------------------------------------------------------
// Collections: items that know their collection and index.

class TCollection;

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    TCollection* Collection() const { return collection_; }
    int Index() const;
    // Moves the item to another place in its collection.
    void SetIndex(int index);
    // A number unique within the collection, given when the item joins it.
    int ID() const { return id_; }
    std::string ClassName() const override { return "TCollectionItem"; }

protected:
    // Tells the collection that the item (or, with allItems, every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = -1;
};

class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
    explicit TCollection(TItemFactory factory);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem* item) const;
    TCollectionItem* FindItemID(int id) const;
    // Changes made between BeginUpdate and EndUpdate call Update(nullptr) once, at the end.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TCollection"; }

protected:
    // An item changed (nullptr: the collection as a whole, or several items).
    virtual void Update(TCollectionItem* item) { (void)item; }
    void Changed(TCollectionItem* item = nullptr);

private:
    friend class TCollectionItem;
    TItemFactory factory_;
    std::vector<TCollectionItem*> items_;
    int updateCount_ = 0;
    bool pendingUpdate_ = false;
    int nextId_ = 0;
};

// A collection that names its owner (a component's collection property).
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* owner, TItemFactory factory) : TCollection(std::move(factory)), owner_(owner) {}
    TPersistent* Owner() const { return owner_; }
    std::string ClassName() const override { return "TOwnedCollection"; }

private:
    TPersistent* owner_;
};

// ---------------------------------------------------------------------------------------------
// Streams.

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // Raise EReadError "Stream read error" / EWriteError "Stream write error" when short.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Seeking to a negative position raises EStreamError "Invalid stream position".
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    // Streams that cannot change their size raise EStreamError.
    virtual void SetSize(int64_t newSize);
    // Copies count bytes from source at its position; count 0 copies the whole source from its
    // beginning. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
    std::string ClassName() const override { return "TStream"; }
};

// Memory streams may be positioned past their end: a read there returns 0 and a write extends the
// stream, filling the gap with zeros. Memory() stays valid until the next write or SetSize.
class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    uint8_t* Memory() { return memory_; }
    const uint8_t* Memory() const { return memory_; }
    void SaveToStream(TStream& stream);
    // Writes the whole stream to a new file; a file left incomplete by an error is deleted.
    void SaveToFile(const std::string& fileName);
    void SaveToFile(const WideString& fileName) { SaveToFile(UTF8Encode(fileName)); }

protected:
    void SetPointer(uint8_t* memory, int64_t size) { memory_ = memory; size_ = size; }
    uint8_t* memory_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    int64_t Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t newSize) override;
    void Clear();
    // Makes room for Capacity bytes at once, so that writing up to that size copies nothing; the
    // size stays as it is and the room is not cleared. Never gives room back.
    void SetCapacity(int64_t Capacity);
    int64_t Capacity() const { return capacity_; }
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void LoadFromFile(const WideString& fileName) { LoadFromFile(UTF8Encode(fileName)); }
    std::string ClassName() const override { return "TMemoryStream"; }

private:
    // Makes room for at least Needed bytes, growing by half again at least, so that a stream
    // written piece by piece is copied a few times only. The new room is not cleared.
    void Reserve(int64_t Needed);

    uint8_t* buffer_ = nullptr;   // malloc'd, so that growth can use realloc
    int64_t capacity_ = 0;
};

// A read-only view of memory the stream does not own (a tag body, a buffer of the caller).
class TReadOnlyMemoryStream : public TCustomMemoryStream {
public:
    TReadOnlyMemoryStream(const void* memory, int64_t size);
    int64_t Write(const void* buffer, int64_t count) override;   // raises EWriteError
};

// File modes of TFileStream.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareExclusive = 0x0010;

// Raises EFOpenError "Cannot open file \"%s\". %s" or EFCreateError "Cannot create file \"%s\". %s"
// with the system's error text. fmCreate creates or truncates the file and opens it for reading and
// writing; the share flags are accepted and ignored (Linux has no mandatory file locks).
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    TFileStream(const WideString& fileName, uint16_t mode) : TFileStream(UTF8Encode(fileName), mode) {}
    ~TFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    const std::string& FileName() const { return fileName_; }
    std::string ClassName() const override { return "TFileStream"; }
    // Gives the file's handle up: the caller closes it (and sees whether the close failed).
    int ReleaseHandle() { return std::exchange(fd_, -1); }

private:
    std::string fileName_;
    int fd_ = -1;
};

// A save through a temporary file: a new file beside FileName, under a name no other file has, is
// written through Stream() and renamed over FileName by Commit once it is whole. Until then
// FileName keeps what it held; without a Commit the temporary file is removed. A link is followed
// (the file it names is the one replaced), a replaced file keeps its permissions, and one that may
// not be written is not replaced. Commit puts the data on the disk before the rename and checks the
// close, so that after a power cut FileName holds the old file or the whole new one, and a write
// that fails only at the close (a quota, a full disk over the network) fails the save; then the
// folder is flushed, so that the rename lasts too. Errors raise EFCreateError naming FileName with
// the system's reason, and leave its code in errno; until the rename, FileName keeps what it held.
class TFileSave {
public:
    explicit TFileSave(const std::string& fileName);
    ~TFileSave();
    TFileSave(const TFileSave&) = delete;
    TFileSave& operator=(const TFileSave&) = delete;
    TStream& Stream() { return *stream_; }
    const std::string& TemporaryName() const { return temporary_; }
    void Commit();

private:
    [[noreturn]] void Raise(int code) const;
    std::string fileName_;
    std::string target_;
    std::string temporary_;
    std::unique_ptr<TFileStream> stream_;
};

// While one lives, the saves its thread commits leave the folders they renamed into to be flushed
// when it ends, once per folder: a batch that writes many files into one folder pays for one
// folder flush, not one a file. Each file's data still reaches the disk before its rename. The
// folders are flushed as far as the system allows; a failure there, at the batch's end, is not
// reported (every file is in place by then). Batches nest; the outermost one flushes.
class TFileSaveBatch {
public:
    TFileSaveBatch();
    ~TFileSaveBatch();
    TFileSaveBatch(const TFileSaveBatch&) = delete;
    TFileSaveBatch& operator=(const TFileSaveBatch&) = delete;
};

// The system calls by which a save puts its file on the disk. Each returns 0 or -1 with errno set,
// as the system's do. Tests put in calls that fail on purpose; the previous calls are returned.
struct TFileSaveCalls {
    int (*SyncData)(int handle);     // a file's data (and size) to the disk
    int (*Close)(int handle);        // closes the handle in every case
    int (*SyncFolder)(int handle);   // a folder's entries to the disk
};
TFileSaveCalls SetFileSaveCalls(const TFileSaveCalls& calls);

// Writes FileName through a TFileSave: write fills the stream; FileName is replaced only when it
// returns.
void SaveFileThroughTemporary(const std::string& fileName, const std::function<void(TStream&)>& write);

// A string held as a stream of bytes.
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(const std::string& s = {});
    std::string DataString() const;
};

// ---------------------------------------------------------------------------------------------
// String lists: 8-bit (UTF-8) strings, each with an optional object that the list does not own.
// Index errors raise EListError "List index out of bounds (%d)"; sorted-list misuse and duplicates
// raise EStringListError.

// Line break of Text and of saved files.
inline constexpr std::string_view sLineBreak = "\r\n";

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    virtual int Count() const = 0;
    std::string Strings(int index) const { return Get(index); }
    std::string operator[](int index) const { return Get(index); }
    void SetStrings(int index, const std::string& s) { Put(index, s); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    int Add(const std::string& s) { return AddObject(s, nullptr); }
    virtual int AddObject(const std::string& s, TObject* object);
    void Append(const std::string& s) { Add(s); }
    void AddStrings(const TStrings& strings);
    void Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }
    virtual void InsertObject(int index, const std::string& s, TObject* object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual int IndexOf(const std::string& s) const;
    int IndexOfObject(const TObject* object) const;

    // "name=value" entries. Names(i) is "" for an entry without '='; SetValues with an empty value
    // deletes the entry.
    int IndexOfName(const std::string& name) const;
    std::string Names(int index) const;
    std::string Values(const std::string& name) const;
    void SetValues(const std::string& name, const std::string& value);
    std::string ValueFromIndex(int index) const;

    // Every string followed by sLineBreak. SetText splits at CR LF, LF or CR; a final line break
    // gives no empty last line.
    std::string Text() const;
    void SetText(std::string_view text);
    // Strings separated by commas; a string that is empty (as the only one) or holds a space, a
    // control character, a comma or a quote is written in double quotes with quotes doubled.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // UTF-8 text files; loading skips a UTF-8 byte-order mark.
    void LoadFromFile(const std::string& fileName);
    void LoadFromFile(const WideString& fileName) { LoadFromFile(UTF8Encode(fileName)); }
    void SaveToFile(const std::string& fileName) const;
    void SaveToFile(const WideString& fileName) const { SaveToFile(UTF8Encode(fileName)); }
    // Loads from the stream's position to its end.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { if (updateCount_ > 0) --updateCount_; }
    int UpdateCount() const { return updateCount_; }

    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TStrings"; }

protected:
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const { (void)index; return nullptr; }
    virtual void PutObject(int index, TObject* object) { (void)index; (void)object; }
    // <0, 0, >0; case-insensitive here, TStringList follows its CaseSensitive switch.
    virtual int CompareStrings(std::string_view a, std::string_view b) const;

private:
    int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
    // Compares the entries at two indices of the list: <0, 0, >0.
    using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

    int Count() const override { return static_cast<int>(items_.size()); }
    int AddObject(const std::string& s, TObject* object) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    int IndexOf(const std::string& s) const override;

    // On a sorted list: binary search; index receives the first match or the insertion point.
    // On an unsorted list: a linear search; index receives the match or Count().
    virtual bool Find(const std::string& s, int& index) const;
    // Sort and CustomSort leave a list whose Sorted flag is set as it is.
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    std::string ClassName() const override { return "TStringList"; }

protected:
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int CompareStrings(std::string_view a, std::string_view b) const override;

private:
    struct TStringItem {
        std::string text;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void CheckNotSorted() const;
    void SortBy(const TStringListSortCompare& compare);

    std::vector<TStringItem> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
    bool caseSensitive_ = false;
};
