// TStrings and TStringList: string lists with objects, name=value entries, text and comma
// forms, sorting and UTF-8 text files.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "Classes.h"

namespace {

// Message of the EStringListError that CheckNotSorted raises when a positional change is asked of
// a sorted list.
const char* const kSortedListError = "Operation not allowed on sorted list";
const char* const kDuplicateString = "String list does not allow duplicates";
constexpr char kNameValueSeparator = '=';
constexpr char kDelimiter = ',';
constexpr char kQuoteChar = '"';

// Any byte up to the space, control characters included, counts as blank. The unsigned cast keeps
// bytes from 0x80 up from reading as negative, which would make them blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Case-sensitive byte order, folded to -1, 0 or 1 so it can stand in for CompareText in
// TStringList::CompareStrings.
int CompareBytes(std::string_view a, std::string_view b) {
    int result = a.compare(b);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStrings

int TStrings::AddObject(const std::string& s, TObject* object) {
    // Appends by inserting at the current count. TStringList overrides this to place the text by
    // sort order.
    int index = Count();
    InsertObject(index, s, object);
    return index;
}

// Each string is paired with the same object pointer as in the source, so both lists then refer to
// the same objects.
void TStrings::AddStrings(const TStrings& strings) {
    BeginUpdate();
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
    EndUpdate();
}

void TStrings::Put(int index, const std::string& s) {
    // The object is read before Delete, so the replaced entry keeps it.
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TStrings::Exchange(int index1, int index2) {
    // Both strings and both objects are read before any write, because writing index1 first would
    // lose the value still needed for index2.
    std::string s1 = Get(index1), s2 = Get(index2);
    TObject* object1 = GetObject(index1);
    TObject* object2 = GetObject(index2);
    Put(index1, s2);
    PutObject(index1, object2);
    Put(index2, s1);
    PutObject(index2, object1);
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    // newIndex is checked against the count before the entry is removed. After Delete the count is
    // one less, so a newIndex equal to that smaller count still inserts at the end. Example: with
    // three entries, moving 0 to 2 leaves two entries and inserts at 2.
    if (newIndex < 0 || newIndex >= Count()) RaiseListIndexError(newIndex);
    std::string s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

// Linear search through the virtual CompareStrings, so the match follows the list's case rule.
// Returns the first match, or -1.
int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        // Only the first '=' splits an entry, so "a=b=c" has the name "a". Entries with no '='
        // never match, not even an empty name.
        size_t separator = s.find(kNameValueSeparator);
        if (separator != std::string::npos &&
            CompareStrings(std::string_view(s).substr(0, separator), name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t separator = s.find(kNameValueSeparator);
    return separator == std::string::npos ? std::string() : s.substr(0, separator);
}

std::string TStrings::Values(const std::string& name) const {
    int index = IndexOfName(name);
    // An unknown name and a name whose value is empty both give an empty string.
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
    int index = IndexOfName(name);
    // An empty value removes the entry, or does nothing if the name is absent. A new name goes
    // through Add, so a sorted list places it by order. Replacing an existing entry goes through
    // Put, which TStringList refuses on a sorted list.
    if (value.empty()) {
        if (index >= 0) Delete(index);
    } else if (index < 0) {
        Add(name + kNameValueSeparator + value);
    } else {
        Put(index, name + kNameValueSeparator + value);
    }
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    size_t separator = s.find(kNameValueSeparator);
    return separator == std::string::npos ? std::string() : s.substr(separator + 1);
}

std::string TStrings::Text() const {
    std::string text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        // Every line, the last included, is followed by sLineBreak. A list of one empty string
        // gives just the break, and an empty list gives an empty text.
        text += sLineBreak;
    }
    return text;
}

void TStrings::SetText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t pos = 0;
    while (pos < text.size()) {
        // Each of "\r\n", a lone '\r' and a lone '\n' ends one line. A break at the very end adds
        // no empty item, so "a\nb\n" and "a\nb" both give two items, while "a\n\nb" gives "a", ""
        // and "b".
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        Add(std::string(text.substr(pos, end - pos)));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    EndUpdate();
}

std::string TStrings::CommaText() const {
    // A single empty item is written as two quotes, because an empty result already stands for an
    // empty list.
    if (Count() == 1 && Get(0).empty()) return std::string(2, kQuoteChar);
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        // Quoting is needed when the item holds a blank, a quote or a comma, since SetCommaText
        // would read any of them as structure. Other items, empty ones included, are written bare,
        // so ["a", ""] gives "a,".
        bool quote = std::any_of(s.begin(), s.end(), [](char c) {
            return IsBlank(c) || c == kQuoteChar || c == kDelimiter;
        });
        if (i > 0) result += kDelimiter;
        if (!quote) {
            result += s;
            continue;
        }
        result += kQuoteChar;
        for (char c : s) {
            // Each quote inside is doubled: a"b becomes "a""b".
            if (c == kQuoteChar) result += kQuoteChar;
            result += c;
        }
        result += kQuoteChar;
    }
    return result;
}

// Items are separated by commas or blanks; a quoted item keeps blanks and commas and turns a
// doubled quote into one; an unterminated quote runs to the end of the text.
void TStrings::SetCommaText(std::string_view text) {
    BeginUpdate();
    Clear();
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
    };
    // Blanks are skipped here and after every item, so "a , b" and "a b" each give two items.
    skipBlanks();
    while (pos < text.size()) {
        std::string item;
        if (text[pos] == kQuoteChar) {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == kQuoteChar) {
                    if (pos + 1 < text.size() && text[pos + 1] == kQuoteChar) {
                        item += kQuoteChar;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            size_t start = pos;
            while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != kDelimiter) ++pos;
            item.assign(text.substr(start, pos - start));
        }
        Add(item);
        skipBlanks();
        if (pos < text.size() && text[pos] == kDelimiter) {
            ++pos;
            // Only a comma that is the very last character adds the empty item. With "a, " the
            // blank skip reaches the end, so the result is just "a".
            if (pos == text.size()) Add(std::string());   // a trailing comma ends with an empty item
            skipBlanks();
        }
    }
    EndUpdate();
}

void TStrings::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    SaveFileThroughTemporary(fileName, [this](TStream& file) { SaveToStream(file); });
}

void TStrings::LoadFromStream(TStream& stream) {
    // Reads everything from the current position to the end. A negative remainder is clamped to
    // zero.
    int64_t size = stream.Size() - stream.Position();
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    std::string_view view = text;
    // A leading three-byte sequence equal to this constant is dropped so it does not become part
    // of the first line. The other bytes reach SetText unchanged, with no UTF-8 check.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    SetText(view);
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = Text();
    // Writes the bytes of Text exactly, with no leading marker.
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::Assign(const TPersistent& source) {
    // Assigning a list to itself returns at once. Without this check, Clear would empty the source
    // before AddStrings read it.
    if (&source == this) return;
    if (const auto* other = dynamic_cast<const TStrings*>(&source)) {
        BeginUpdate();
        Clear();
        AddStrings(*other);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// The base order ignores ASCII case through CompareText. TStringList overrides it to honour
// caseSensitive_.
int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
    return CompareText(a, b);
}

// ---------------------------------------------------------------------------------------------
// TStringList

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

void TStringList::CheckNotSorted() const {
    // Positional writes (Put, InsertObject, Exchange, Move) call this, since they could leave an
    // entry out of sort order.
    if (sorted_) throw EStringListError(kSortedListError);
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[index].text;
}

// The text is written in place, so the entry keeps its object. A sorted list refuses this because
// the new text could break the order.
void TStringList::Put(int index, const std::string& s) {
    CheckNotSorted();
    CheckIndex(index);
    items_[index].text = s;
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[index].object;
}

// Allowed on sorted lists, because objects take no part in the order.
void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    items_[index].object = object;
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? CompareBytes(a, b) : CompareText(a, b);
}

int TStringList::AddObject(const std::string& s, TObject* object) {
    int index = Count();
    // On an unsorted list Find is not called and the entry is appended. On a sorted list Find
    // gives the lower-bound position. dupIgnore returns the index of the equal entry without
    // adding, dupError throws, and any other setting inserts the new entry ahead of the equal one.
    if (sorted_ && Find(s, index)) {
        if (duplicates_ == TDuplicates::dupIgnore) return index;
        if (duplicates_ == TDuplicates::dupError) throw EStringListError(kDuplicateString);
    }
    items_.insert(items_.begin() + index, TStringItem{s, object});
    return index;
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
    CheckNotSorted();
    // index may equal Count, which appends.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, TStringItem{s, object});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Clear() {
    items_.clear();
}

// Both would break the order that Find relies on, so a sorted list refuses them.
void TStringList::Exchange(int index1, int index2) {
    CheckNotSorted();
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[index1], items_[index2]);
}

void TStringList::Move(int curIndex, int newIndex) {
    CheckNotSorted();
    CheckIndex(curIndex);
    // Both indexes are checked against the count before removal. After erase the list is one
    // shorter, so the largest valid newIndex is exactly its end.
    CheckIndex(newIndex);
    TStringItem item = std::move(items_[curIndex]);
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, std::move(item));
}

// On a miss, index is the insertion point: Count() for an unsorted list, otherwise the position
// that keeps the order. Example: in the sorted list "a", "c", Find("b") sets index to 1 and
// returns false. The binary search assumes items_ is ordered by the current CompareStrings.
bool TStringList::Find(const std::string& s, int& index) const {
    if (!sorted_) {
        index = IndexOf(s);
        if (index >= 0) return true;
        index = Count();
        return false;
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), s,
                               [this](const TStringItem& item, const std::string& key) {
                                   return CompareStrings(item.text, key) < 0;
                               });
    index = static_cast<int>(it - items_.begin());
    return it != items_.end() && CompareStrings(it->text, s) == 0;
}

int TStringList::IndexOf(const std::string& s) const {
    if (sorted_) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[i].text, s) == 0) return i;
    return -1;
}

void TStringList::SortBy(const TStringListSortCompare& compare) {
    if (Count() < 2) return;
    // Sort a permutation while the list itself stays untouched, so the comparison can look the
    // entries up by index; then put the entries into the new order.
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps entries that compare equal in their present order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(items_.size());
    // Each entry is moved out exactly once, since order is a permutation of all indexes.
    for (int i : order) sorted.push_back(std::move(items_[i]));
    items_ = std::move(sorted);
}

void TStringList::Sort() {
    // Goes through CustomSort, so it does nothing once sorted_ is set. From then on AddObject
    // keeps the list in order.
    CustomSort([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.items_[a].text, list.items_[b].text);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    // A list already marked sorted ignores this, so a custom order cannot replace the one Find
    // relies on.
    if (!sorted_) SortBy(compare);
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Sort runs while sorted_ is still false. Setting the flag first would make CustomSort skip
    // the sort.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    // A sorted list is reordered by the new comparison, so that Find stays correct.
    if (sorted_) {
        // SortBy is called directly because Sort and CustomSort both skip lists already marked
        // sorted.
        SortBy([](TStringList& list, int a, int b) {
            return list.CompareStrings(list.items_[a].text, list.items_[b].text);
        });
    }
}
