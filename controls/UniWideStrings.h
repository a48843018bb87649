// UTF-16 string lists of the Unicode control set: the abstract list, the file-aware list that
// reads text files by their byte-order mark and writes UTF-16LE with a mark, the concrete sortable
// list, and an 8-bit view of a UTF-16 list for framework code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "UniClasses.h"
#include "UniSystem.h"
#include "rtl/Classes.h"

namespace UniWideStrings {

inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";

enum class DuplicateMode : uint8_t { dmIgnore, dmAccept, dmError };

// Character set of a text file, from its byte-order mark.
enum class TextCharSet : uint8_t { tcsAnsi, tcsUtf16LE, tcsUtf16BE, tcsUtf8 };

// Reads the byte-order mark at the stream's position and leaves the stream after it; without a
// mark the stream stays where it was and the text is tcsAnsi.
TextCharSet DetectStreamCharSet(TStream& stream);

class TWideStrings;

// The storage of a concrete UTF-16 list: strings with their objects (not owned), a capacity that
// grows by 4, by 16 above 8 and by a quarter above 64, and the bisection of a sorted list. Index
// checks are the list's own.
class TWideStringItems {
public:
    struct TItem {
        WideString text;
        TObject* object = nullptr;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    int Capacity() const { return capacity_; }
    // The caller keeps the capacity at or above the count.
    void SetCapacity(int capacity);
    TItem& operator[](int index) { return items_[static_cast<size_t>(index)]; }
    const TItem& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    void Insert(int index, const WideString& text, TObject* object);
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear();
    void Exchange(int index1, int index2) { std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]); }

    // Bisection with compare(item, s) below, equal to or above 0: true with the index of an equal
    // item (the first of an equal run when firstOfRun), false with the place where S belongs.
    template <typename Compare>
    bool Find(const WideString& s, int& index, bool firstOfRun, Compare compare) const {
        bool found = false;
        int low = 0, high = Count() - 1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            const int order = compare((*this)[mid].text, s);
            if (order < 0) {
                low = mid + 1;
            } else {
                high = mid - 1;
                if (order == 0) {
                    found = true;
                    if (!firstOfRun) low = mid;
                }
            }
        }
        index = low;
        return found;
    }

private:
    std::vector<TItem> items_;
    int capacity_ = 0;
};

// A list attached to a TWideStrings hears when it is attached and detached.
class IWideStringsAdapter {
public:
    virtual ~IWideStringsAdapter() = default;
    virtual void ReferenceStrings(TWideStrings* strings) = 0;
    virtual void ReleaseStrings() = 0;
};

// The abstract UTF-16 list. Descendants supply Get, GetCount, Clear, Delete and Insert.
class TWideStrings : public TPersistent {
public:
    TWideStrings() = default;
    ~TWideStrings() override;
    TWideStrings(const TWideStrings&) = delete;
    TWideStrings& operator=(const TWideStrings&) = delete;

    // The three characters take their defaults (',', '"', '=') when first read.
    char16_t Delimiter() const;
    void SetDelimiter(char16_t value);
    char16_t QuoteChar() const;
    void SetQuoteChar(char16_t value);
    char16_t NameValueSeparator() const;
    void SetNameValueSeparator(char16_t value);

    virtual WideString Get(int index) const = 0;
    virtual int GetCapacity() const { return GetCount(); }
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int index) const;
    virtual WideString GetTextStr() const;
    virtual void Put(int index, const WideString& s);
    virtual void PutObject(int index, TObject* object);
    virtual void SetCapacity(int capacity);
    // Splits at CR, LF, CR LF and U+2028; a final break gives no empty line.
    virtual void SetTextStr(const WideString& text);
    virtual void SetUpdateState(bool updating);
    virtual int CompareStrings(const WideString& s1, const WideString& s2) const;
    virtual int Add(const WideString& s);
    virtual int AddObject(const WideString& s, TObject* object);
    virtual void AddStrings(const TStrings& strings);   // converted from the system ANSI code page
    virtual void AddStrings(const TWideStrings& strings);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int index1, int index2);
    // A new null-terminated buffer from WideBufNew; the caller frees it with WideBufFree.
    virtual char16_t* GetText() const;
    virtual int IndexOf(const WideString& s) const;
    virtual int IndexOfName(const WideString& name) const;
    virtual int IndexOfObject(const TObject* object) const;
    virtual void Insert(int index, const WideString& s) = 0;
    virtual void InsertObject(int index, const WideString& s, TObject* object);
    virtual void LoadFromFile(const WideString& fileName);
    // The rest of the stream as UTF-16LE without a mark.
    virtual void LoadFromStream(TStream& stream);
    virtual void Move(int curIndex, int newIndex);
    virtual void SaveToFile(const WideString& fileName) const;
    virtual void SaveToStream(TStream& stream) const;
    virtual void SetText(const char16_t* text);

    int Count() const { return GetCount(); }
    WideString Strings(int index) const { return Get(index); }
    WideString operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // Same count and the same strings, case included.
    bool Equals(const TWideStrings& other) const;
    // The text before the first separator; "" when there is none.
    WideString Names(int index) const;
    [[noreturn]] void Error(const char* message, int data) const;
    [[noreturn]] void Error(const TResStringRec* message, int data) const;

    void SetAdapter(std::shared_ptr<IWideStringsAdapter> adapter);

    void Assign(const TPersistent& source) override;
    // "Strings": written as a list of UTF-16 strings; read from such a list or from one string
    // (its lines). Stored when the list differs from its ancestor, or, without one, is not empty.
    void DefineProperties(TFiler& filer) override;
    std::string ClassName() const override { return "TWideStrings"; }

protected:
    void AssignTo(TPersistent& dest) const override;
    // Reads "Strings" in either of its forms.
    void ReadStringsData(TReader& reader);
    // Writes the bytes of a UTF-16 text as UTF-16LE.
    static void WriteUtf16LE(TStream& stream, const WideString& text);

private:
    enum DefinedFlag : uint8_t { sdDelimiter = 1, sdQuoteChar = 2, sdNameValueSeparator = 4 };
    mutable uint8_t defined_ = 0;
    mutable char16_t delimiter_ = u',';
    mutable char16_t quoteChar_ = u'"';
    mutable char16_t nameValueSeparator_ = u'=';
    int updateCount_ = 0;
    std::shared_ptr<IWideStringsAdapter> adapter_;
};

class TUniStrings;

// A framework 8-bit list whose descendants also load and save text in a given code page.
class TAnsiStrings : public TStrings {
public:
    virtual void LoadFromStreamCP(TStream& stream, unsigned codePage) = 0;
    virtual void SaveToStreamCP(TStream& stream, unsigned codePage) const = 0;
    std::string ClassName() const override { return "TAnsiStrings"; }
};

// The 8-bit view of a UTF-16 list: every operation converts through the adapter's code page
// (0 means SystemCodePage) and acts on the UTF-16 list, which it does not own.
class TAnsiStringsForWideStringsAdapter : public TAnsiStrings {
public:
    TAnsiStringsForWideStringsAdapter(TWideStrings& strings, unsigned codePage = 0);
    unsigned AdapterCodePage() const { return codePage_; }
    void SetAdapterCodePage(unsigned codePage) { codePage_ = codePage; }

    int Count() const override { return strings_.GetCount(); }
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override { strings_.Delete(index); }
    void Clear() override { strings_.Clear(); }
    void LoadFromStreamCP(TStream& stream, unsigned codePage) override;
    void SaveToStreamCP(TStream& stream, unsigned codePage) const override;
    std::string ClassName() const override { return "TAnsiStringsForWideStringsAdapter"; }

protected:
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override { return strings_.GetObject(index); }
    void PutObject(int index, TObject* object) override { strings_.PutObject(index, object); }

private:
    unsigned EffectiveCodePage() const;
    TWideStrings& strings_;
    unsigned codePage_;
};

// A UTF-16 list with text files: loading goes by the byte-order mark (UTF-16LE, UTF-16BE, UTF-8,
// or the system ANSI code page without one); saving writes FF FE and UTF-16LE with CR LF after
// every line.
class TUniStrings : public TWideStrings {
public:
    TUniStrings();
    ~TUniStrings() override;

    TextCharSet LastFileCharSet() const { return lastFileCharSet_; }
    // The 8-bit view through SystemCodePage; assigning a framework list converts it into this one.
    TAnsiStringsForWideStringsAdapter& AnsiStrings() { return *ansiStrings_; }
    void SetAnsiStrings(const TStrings& strings);

    void LoadFromFile(const WideString& fileName) override;
    void LoadFromStream(TStream& stream) override { LoadFromStreamBOM(stream, true); }
    void SaveToFile(const WideString& fileName) const override;
    void SaveToStream(TStream& stream) const override { SaveToStreamBOM(stream, true); }
    virtual void LoadFromStreamBOM(TStream& stream, bool withBOM);
    virtual void SaveToStreamBOM(TStream& stream, bool withBOM) const;
    // Adds the read-only compatibility forms "WideStrings" (as "Strings"), "WideStringsW" (a list
    // of UTF-8 strings) and "WideStrings_UTF7" (a list of UTF-7 strings). Unless
    // ApplyWideFormProperties is set, the UTF-7 list is dropped and the UTF-8 list fills only an
    // empty list.
    void DefineProperties(TFiler& filer) override;
    std::string ClassName() const override { return "TUniStrings"; }

private:
    TextCharSet lastFileCharSet_ = TextCharSet::tcsUtf16LE;
    std::unique_ptr<TAnsiStringsForWideStringsAdapter> ansiStrings_;
};

// The concrete list: strings with objects (not owned), sorting, duplicates and change events.
class TUniStringList : public TUniStrings {
public:
    using TStringListSortCompare = std::function<int(TUniStringList& list, int index1, int index2)>;

    TUniStringList() = default;
    ~TUniStringList() override;

    WideString Get(int index) const override;
    int GetCapacity() const override { return items_.Capacity(); }
    int GetCount() const override { return items_.Count(); }
    TObject* GetObject(int index) const override;
    void Put(int index, const WideString& s) override;
    void PutObject(int index, TObject* object) override;
    void SetCapacity(int capacity) override;
    void SetUpdateState(bool updating) override;
    int CompareStrings(const WideString& s1, const WideString& s2) const override;
    int Add(const WideString& s) override { return AddObject(s, nullptr); }
    int AddObject(const WideString& s, TObject* object) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const WideString& s) const override;
    int IndexOfName(const WideString& name) const override;
    void Insert(int index, const WideString& s) override { InsertObject(index, s, nullptr); }
    void InsertObject(int index, const WideString& s, TObject* object) override;

    virtual void Changed();
    virtual void Changing();
    virtual void InsertItem(int index, const WideString& s, TObject* object);
    // Bisection over a sorted list: true with the equal item's index (the first of an equal run
    // with dmAccept), or false with the place where S belongs.
    virtual bool Find(const WideString& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return sorted_; }
    // Switching sorting on sorts the items first.
    void SetSorted(bool sorted);
    DuplicateMode Duplicates() const { return duplicates_; }
    void SetDuplicates(DuplicateMode duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    // A sorted list is sorted again under the new comparison.
    void SetCaseSensitive(bool caseSensitive);
    bool Updating() const { return updating_; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    std::string ClassName() const override { return "TUniStringList"; }

protected:
    void CheckIndex(int index) const;

private:
    void QuickSort(int low, int high, const TStringListSortCompare& compare);

    bool updating_ = false;
    TWideStringItems items_;
    bool sorted_ = false;
    DuplicateMode duplicates_ = DuplicateMode::dmIgnore;
    bool caseSensitive_ = false;
};

}  // namespace UniWideStrings

using UniWideStrings::TUniStringList;
using UniWideStrings::TUniStrings;
