// The second UTF-16 string list family.
#include "WStrList.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace WStrList {

namespace {

// Runs an action inside the list's update bracket.
template <typename List, typename Action>
void InUpdate(List& list, Action action) {
    // EndUpdate runs on both the normal and the exception path, so a throwing action still closes
    // the bracket before the exception goes on.
    list.BeginUpdate();
    try {
        action();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWideStrings

TWideStrings::TWideStrings() : locale_(GetUserDefaultLCID()) {}

void TWideStrings::InsertObject(int index, const std::string& s, TObject* object) {
    // The 8-bit string is taken as UTF-8, and the object is set afterwards at the same index
    // through the virtual PutObject, which the base ignores.
    Insert(index, Utf8ToWide(s));
    PutObject(index, object);
}

TObject* TWideStrings::GetObject(int index) const {
    (void)index;
    return nullptr;
}

// Every line, the last included, gets CR LF: lines "a" and "b" give "a\r\nb\r\n", and an empty
// list gives an empty text.
WideString TWideStrings::GetTextStr() const {
    WideString text;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        text += WideGet(i);
        text += u"\r\n";
    }
    return text;
}

void TWideStrings::Put(int index, const WideString& s) {
    // Replaces by delete and insert at the same index, then puts the saved object back;
    // TWideStringList overrides this with an in-place store.
    TObject* object = GetObject(index);
    Delete(index);
    Insert(index, s);
    PutObject(index, object);
}

void TWideStrings::PutObject(int index, TObject* object) {
    (void)index;
    (void)object;
}

void TWideStrings::SetCapacity(int capacity) { (void)capacity; }

void TWideStrings::SetTextStr(const WideString& text) {
    // Stops at the first NUL (find gives npos without one, so min keeps the full length). At most
    // one CR and then one LF end a line, so "a\r\nb\n" gives "a","b" and "a\n\rb" gives
    // "a","","b".
    InUpdate(*this, [&] {
        Clear();
        const size_t end = std::min(text.size(), text.find(u'\0'));
        size_t pos = 0;
        while (pos < end) {
            size_t lineEnd = pos;
            while (lineEnd < end && text[lineEnd] != u'\r' && text[lineEnd] != u'\n') ++lineEnd;
            Add(text.substr(pos, lineEnd - pos));
            pos = lineEnd;
            if (pos < end && text[pos] == u'\r') ++pos;
            if (pos < end && text[pos] == u'\n') ++pos;
        }
    });
}

void TWideStrings::SetUpdateState(bool updating) { (void)updating; }

int TWideStrings::Add(const WideString& s) {
    const int index = GetCount();
    Insert(index, s);
    return index;
}

int TWideStrings::AddObject(const WideString& s, TObject* object) {
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TWideStrings::AddStrings(const TWideStrings& strings) {
    InUpdate(*this, [&] {
        const int count = strings.GetCount();
        for (int i = 0; i < count; ++i) AddObject(strings.WideGet(i), strings.GetObject(i));
    });
}

void TWideStrings::Exchange(int index1, int index2) {
    // Index1's text and object are saved first because they are overwritten. Put keeps the object
    // already at its index, so each object is put separately after its text.
    InUpdate(*this, [&] {
        const WideString text = WideGet(index1);
        TObject* object = GetObject(index1);
        Put(index1, WideGet(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, text);
        PutObject(index2, object);
    });
}

char16_t* TWideStrings::GetText() const {
    const WideString text = GetTextStr();
    // 2 * length + 10 bytes: the text, its terminator and room to spare, all zero-filled.
    char16_t* buffer = WideBufAlloc(static_cast<uint32_t>(text.size() + 5));
    std::memset(buffer, 0, (text.size() + 5) * sizeof(char16_t));
    WideBufMove(buffer, text.data(), text.size());
    return buffer;
}

// CompareStringW with NORM_IGNORECASE in the list's locale returns 1, 2 or 3; subtracting
// CSTR_EQUAL maps these to -1, 0, 1, so strings differing only in case compare equal.
int TWideStrings::CompareLocale(const WideString& s1, const WideString& s2) const {
    return CompareStringW(locale_, NORM_IGNORECASE, s1, s2) - CSTR_EQUAL;
}

int TWideStrings::IndexOf(const WideString& s) const {
    // Linear scan with the case-insensitive comparison; -1 when no item matches.
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (CompareLocale(WideGet(i), s) == 0) return i;
    return -1;
}

void TWideStrings::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TWideStrings::LoadFromStream(TStream& stream) {
    InUpdate(*this, [&] {
        bool bigEndian = false;
        const int64_t start = stream.Position();
        // A mark is looked for only when two bytes remain. FE FF selects big-endian, FF FE is
        // skipped, and any other pair is put back so that it is read as text.
        if (stream.Size() - start >= 2) {
            uint8_t mark[2];
            stream.ReadBuffer(mark, 2);
            if (mark[0] == 0xFE && mark[1] == 0xFF)
                bigEndian = true;
            else if (!(mark[0] == 0xFF && mark[1] == 0xFE))
                stream.SetPosition(start);
        }
        const int64_t remaining = stream.Size() - stream.Position();
        std::string bytes;
        if (remaining > 0) {
            // Sizes above half of size_t's range are refused with EOutOfMemory before the buffer
            // is allocated.
            if (static_cast<uint64_t>(remaining) > std::numeric_limits<size_t>::max() / 2)
                throw EOutOfMemory(Format("Out of memory while allocating %d bytes", remaining));
            bytes.resize(static_cast<size_t>(remaining));
            stream.ReadBuffer(bytes.data(), remaining);
        }
        // The decoded text goes through SetTextStr, so the NUL cut-off, the line splitting and the
        // list's own Add rules apply to it.
        SetTextStr(Utf16BytesToWide(bytes, bigEndian));
    });
}

void TWideStrings::Move(int curIndex, int newIndex) {
    // Equal indexes return before any update bracket opens. The item is deleted first, so newIndex
    // counts positions in the list without it.
    if (curIndex == newIndex) return;
    InUpdate(*this, [&] {
        const WideString text = WideGet(curIndex);
        TObject* object = GetObject(curIndex);
        Delete(curIndex);
        Insert(newIndex, text);
        PutObject(newIndex, object);
    });
}

// The file is written beside its name and renamed into place when whole, so a failed save keeps
// the file that was there.
void TWideStrings::SaveToFile(const std::string& fileName) const {
    SaveFileThroughTemporary(fileName, [this](TStream& file) { SaveToStream(file); });
}

void TWideStrings::SaveToStream(TStream& stream) const {
    static const uint8_t mark[2] = {0xFF, 0xFE};
    // The FF FE mark is always written first, followed by the bytes that WideToUtf16Bytes makes of
    // the text with CR LF after each line.
    stream.WriteBuffer(mark, 2);
    const std::string bytes = WideToUtf16Bytes(GetTextStr());
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TWideStrings::SetText(const char16_t* text) { SetTextStr(text ? WideString(text) : WideString()); }

void TWideStrings::BeginUpdate() {
    // Only the outermost BeginUpdate calls SetUpdateState(true), and it does so while the count is
    // still 0, so TWideStringList fires Changing once for the whole bracket.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

void TWideStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored. The count drops before SetUpdateState(false), so the
    // outermost call reaches Changed at count 0 and OnChange fires once.
    if (updateCount_ <= 0) return;
    --updateCount_;
    if (updateCount_ == 0) SetUpdateState(false);
}

bool TWideStrings::Equals(const TWideStrings& other) const {
    const int count = GetCount();
    if (count != other.GetCount()) return false;
    for (int i = 0; i < count; ++i)
        if (WideGet(i) != other.WideGet(i)) return false;
    return true;
}

void TWideStrings::Error(const char* message, int data) const { throw EStringListError(Format(message, data)); }

void TWideStrings::Assign(const TPersistent& source) {
    // Assigning to itself returns at once, since Clear would otherwise empty the source. A
    // framework 8-bit list is converted from CP_ACP item by item, with its objects; any other
    // source goes to TPersistent::Assign.
    if (&source == this) return;
    if (const auto* wide = dynamic_cast<const TWideStrings*>(&source)) {
        InUpdate(*this, [&] {
            Clear();
            AddStrings(*wide);
        });
        return;
    }
    if (const auto* ansi = dynamic_cast<const TStrings*>(&source)) {
        InUpdate(*this, [&] {
            Clear();
            for (int i = 0; i < ansi->Count(); ++i) AddObject(AnsiToWideCP(ansi->Strings(i), CP_ACP), ansi->Objects(i));
        });
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Form storage

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

std::string UnitsToHex(const WideString& text) {
    std::string hex;
    hex.reserve(text.size() * 4);
    // Each unit becomes four upper-case hex digits, high nibble first, so "A" followed by U+00E9
    // gives "004100E9".
    for (char16_t unit : text)
        for (int shift = 12; shift >= 0; shift -= 4) hex += HexDigits[(unit >> shift) & 0xF];
    return hex;
}

// The whole value is decoded before the list is touched, so that a damaged value changes nothing.
WideString HexToUnits(const std::string& hex) {
    // Four digits per unit in either case; any other length or character raises EReadError.
    if (hex.size() % 4 != 0) throw EReadError(SInvalidPropertyValue);
    WideString text;
    text.reserve(hex.size() / 4);
    for (size_t i = 0; i < hex.size(); i += 4) {
        unsigned unit = 0;
        for (size_t k = i; k < i + 4; ++k) {
            const int digit = HexValue(hex[k]);
            if (digit < 0) throw EReadError(SInvalidPropertyValue);
            unit = unit << 4 | unsigned(digit);
        }
        text += char16_t(unit);
    }
    return text;
}

}  // namespace

void TWideStrings::DefineProperties(TFiler& filer) {
    // The framework list's own form storage is not used: one property holds the UTF-16 text.
    TPersistent::DefineProperties(filer);
    // Without an ancestor the property is stored only when the list is not empty. With one, it is
    // stored unless the ancestor is a TWideStrings holding equal strings.
    bool hasData = GetCount() > 0;
    if (TPersistent* ancestor = filer.Ancestor()) {
        const auto* ancestorList = dynamic_cast<const TWideStrings*>(ancestor);
        hasData = !ancestorList || !Equals(*ancestorList);
    }
    filer.DefineProperty(
        "WideStrings",
        [this](TReader& reader) {
            // GetTextStr wrote CR LF after each line, and SetTextStr drops the final break, so the
            // lines come back without an extra empty one.
            const WideString text = HexToUnits(reader.ReadString());
            InUpdate(*this, [&] {
                Clear();
                SetTextStr(text);
            });
        },
        [this](TWriter& writer) { writer.WriteString(UnitsToHex(GetTextStr())); }, hasData);
}

// ---------------------------------------------------------------------------------------------
// TWideStringList

TWideStringList::~TWideStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TWideStringList::CheckIndex(int index) const {
    // Valid indexes run from 0 to count - 1; any other index raises EStringListError with the
    // index in its message.
    if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

WideString TWideStringList::WideGet(int index) const {
    CheckIndex(index);
    return items_[index].text;
}

TObject* TWideStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[index].object;
}

void TWideStringList::Put(int index, const WideString& s) {
    // A sorted list refuses a new text because it could break the order; PutObject stays allowed
    // because objects play no part in that order.
    if (sorted_) Error(UniWideStrings::SSortedListError, 0);
    CheckIndex(index);
    Changing();
    items_[index].text = s;
    Changed();
}

void TWideStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    items_[index].object = object;
    Changed();
}

// A capacity below the count would drop items; it is refused.
void TWideStringList::SetCapacity(int capacity) {
    if (capacity < GetCount()) Error(UniWideStrings::SListCapacityError, capacity);
    items_.SetCapacity(capacity);
}

void TWideStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

void TWideStringList::SetLocale(LCID locale) {
    // Sort returns at once on a list marked sorted, so the flag is dropped for the call and then
    // set again, which reorders the items under the new locale.
    TWideStrings::SetLocale(locale);
    if (sorted_) {
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

int TWideStringList::Add(const WideString& s) {
    int index = GetCount();
    // An unsorted list appends at the count. A sorted one bisects: on an equal item, dmIgnore
    // returns that index without adding, dmError throws, and dmAccept inserts in front of the
    // first item of the equal run.
    if (sorted_ && Find(s, index)) {
        switch (Duplicates()) {
            case DuplicateMode::dmIgnore: return index;
            case DuplicateMode::dmError: Error(UniWideStrings::SDuplicateString, 0);
            case DuplicateMode::dmAccept: break;
        }
    }
    InsertItem(index, s);
    return index;
}

void TWideStringList::InsertItem(int index, const WideString& s) {
    Changing();
    items_.Insert(index, s, nullptr);
    Changed();
}

void TWideStringList::Insert(int index, const WideString& s) {
    if (sorted_) Error(UniWideStrings::SSortedListError, 0);
    if (index < 0 || index > GetCount()) Error(SListIndexError, index);
    InsertItem(index, s);
}

void TWideStringList::Clear() {
    if (GetCount() == 0) return;
    Changing();
    items_.Clear();
    Changed();
}

void TWideStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    items_.Delete(index);
    Changed();
}

void TWideStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    items_.Exchange(index1, index2);
    Changed();
}

bool TWideStringList::Find(const WideString& s, int& index) const {
    // With dmAccept the first of an equal run is asked for; otherwise any equal item may be
    // returned. The bisection assumes the items already lie in CompareLocale order.
    return items_.Find(s, index, duplicates_ == DuplicateMode::dmAccept,
                       [this](const WideString& a, const WideString& b) { return CompareLocale(a, b); });
}

int TWideStringList::IndexOf(const WideString& s) const {
    // An unsorted list scans linearly and a sorted one bisects; both ignore case.
    if (!sorted_) return TWideStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

void TWideStringList::Changed() {
    // Both events are held back while an update bracket is open, and the bracket's outermost calls
    // report them once.
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TWideStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TWideStringList::Sort() {
    // A list already marked sorted, or one with fewer than two items, is left as it is and fires
    // nothing.
    if (sorted_ || GetCount() < 2) return;
    Changing();
    QuickSort(0, GetCount() - 1);
    Changed();
}

// The pivot is the string at the middle index when a partition pass starts; recursion on the
// left part, a loop on the right one.
void TWideStringList::QuickSort(int low, int high) {
    while (low < high) {
        int i = low, j = high;
        // The pivot is copied, so later exchanges leave it unchanged. Equal items are exchanged
        // too, with both indexes moving past them.
        const WideString pivot = items_[(low + high) / 2].text;
        while (i <= j) {
            while (CompareLocale(items_[i].text, pivot) < 0) ++i;
            while (CompareLocale(items_[j].text, pivot) > 0) --j;
            if (i <= j) {
                items_.Exchange(i, j);
                ++i;
                --j;
            }
        }
        if (low < j) QuickSort(low, j);
        low = i;
    }
}

void TWideStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Sort runs before the flag is set, because Sort does nothing on a list already marked sorted.
    // Switching sorting off keeps the current order.
    if (sorted) Sort();
    sorted_ = sorted;
}

}  // namespace WStrList
