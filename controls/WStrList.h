// The second family of UTF-16 string lists: a list type that stands where the framework expects
// its own 8-bit list, compares strings in a chosen locale, and its concrete sortable list. It is
// kept apart from the Unicode control set's lists.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "UniSystem.h"
#include "UniWideStrings.h"
#include "rtl/Classes.h"
#include "rtl/Filer.h"

namespace WStrList {

using UniWideStrings::DuplicateMode;

// Works through its own UTF-16 operations. Used as a framework list, its 8-bit operations convert
// through UTF-8 (the system ANSI code page). The UTF-16 item getter is WideGet, since the framework
// list's own Get is the 8-bit one; Strings(i) and [i] give the UTF-16 items.
class TWideStrings : public TStrings {
public:
    TWideStrings();

    // The framework list's operations, converted.
    int Count() const override { return GetCount(); }
    int AddObject(const std::string& s, TObject* object) override { return AddObject(Utf8ToWide(s), object); }
    void InsertObject(int index, const std::string& s, TObject* object) override;
    int IndexOf(const std::string& s) const override { return IndexOf(Utf8ToWide(s)); }

    virtual WideString WideGet(int index) const = 0;
    virtual int GetCapacity() const { return GetCount(); }
    virtual int GetCount() const = 0;
    TObject* GetObject(int index) const override;
    virtual WideString GetTextStr() const;
    virtual void Put(int index, const WideString& s);
    void PutObject(int index, TObject* object) override;
    virtual void SetCapacity(int capacity);
    // Splits at CR, LF and CR LF; a final break gives no empty line.
    virtual void SetTextStr(const WideString& text);
    virtual void SetUpdateState(bool updating);
    virtual void SetLocale(LCID locale) { locale_ = locale; }
    virtual LCID GetLocale() const { return locale_; }
    virtual int Add(const WideString& s);
    virtual int AddObject(const WideString& s, TObject* object);
    virtual void AddStrings(const TWideStrings& strings);
    void Clear() override = 0;
    void Delete(int index) override = 0;
    void Exchange(int index1, int index2) override;
    // A new zero-filled buffer of 2 * length + 10 bytes (WideBufAlloc); the caller frees it with
    // WideBufFree.
    virtual char16_t* GetText() const;
    virtual int IndexOf(const WideString& s) const;
    virtual void Insert(int index, const WideString& s) = 0;
    virtual void LoadFromFile(const std::string& fileName);
    void LoadFromFile(const WideString& fileName) { LoadFromFile(WideToUtf8(fileName)); }
    // FF FE and UTF-16LE, FE FF and UTF-16BE, anything else UTF-16LE from the position.
    void LoadFromStream(TStream& stream) override;
    void Move(int curIndex, int newIndex) override;
    virtual void SaveToFile(const std::string& fileName) const;
    void SaveToFile(const WideString& fileName) const { SaveToFile(WideToUtf8(fileName)); }
    // FF FE, then the text as UTF-16LE.
    void SaveToStream(TStream& stream) const override;
    virtual void SetText(const char16_t* text);

    WideString Strings(int index) const { return WideGet(index); }
    WideString operator[](int index) const { return WideGet(index); }
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    bool Equals(const TWideStrings& other) const;
    [[noreturn]] void Error(const char* message, int data) const;

    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TWideStrings"; }

    // Form storage: one property "WideStrings", an 8-bit string of four upper-case hexadecimal
    // digits per UTF-16 unit of GetTextStr. It is stored when the ancestor is a list of this
    // family with other items or is something else, and without an ancestor when the list is
    // not empty. A value that is not whole groups of hexadecimal digits raises EReadError and
    // leaves the list as it was.
    void DefineProperties(TFiler& filer) override;

protected:
    std::string Get(int index) const override { return WideToUtf8(WideGet(index)); }
    void Put(int index, const std::string& s) override { Put(index, Utf8ToWide(s)); }
    // The locale comparison, ignoring case: below, equal to or above 0.
    int CompareLocale(const WideString& s1, const WideString& s2) const;

private:
    int updateCount_ = 0;
    LCID locale_;
};

class TWideStringList : public TWideStrings {
public:
    TWideStringList() = default;
    ~TWideStringList() override;

    WideString WideGet(int index) const override;
    int GetCapacity() const override { return items_.Capacity(); }
    int GetCount() const override { return items_.Count(); }
    TObject* GetObject(int index) const override;
    void Put(int index, const WideString& s) override;
    void PutObject(int index, TObject* object) override;
    void SetCapacity(int capacity) override;
    void SetUpdateState(bool updating) override;
    // A sorted list is sorted again under the new locale.
    void SetLocale(LCID locale) override;
    using TWideStrings::Add;
    int Add(const WideString& s) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    using TWideStrings::IndexOf;
    int IndexOf(const WideString& s) const override;
    void Insert(int index, const WideString& s) override;

    virtual void Changed();
    virtual void Changing();
    virtual bool Find(const WideString& s, int& index) const;
    virtual void Sort();

    bool Sorted() const { return sorted_; }
    // Switching sorting on sorts the items first.
    void SetSorted(bool sorted);
    DuplicateMode Duplicates() const { return duplicates_; }
    void SetDuplicates(DuplicateMode duplicates) { duplicates_ = duplicates; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    std::string ClassName() const override { return "TWideStringList"; }

private:
    void CheckIndex(int index) const;
    void InsertItem(int index, const WideString& s);
    void QuickSort(int low, int high);

    UniWideStrings::TWideStringItems items_;
    bool sorted_ = false;
    DuplicateMode duplicates_ = DuplicateMode::dmIgnore;
};

}  // namespace WStrList
