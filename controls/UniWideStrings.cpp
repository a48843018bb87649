// UTF-16 string lists: line splitting, byte-order marks, sorting and change events.
#include "UniWideStrings.h"

#include <algorithm>
#include <limits>

#include "UniSysUtils.h"

namespace UniWideStrings {

// ---------------------------------------------------------------------------------------------
// Byte-order marks

TextCharSet DetectStreamCharSet(TStream& stream) {
    // Reads at most one byte-order mark. On a match the stream is left just after the mark, so the
    // caller reads only the text. Otherwise it is put back at the start. For EF BB BF 41, the
    // first two bytes match neither UTF-16 mark, so the stream rewinds, the three-byte check finds
    // UTF-8 and the position ends at start + 3. With fewer than two bytes left, nothing is read
    // and the answer is tcsAnsi.
    const int64_t start = stream.Position();
    const int64_t remaining = stream.Size() - start;
    uint8_t mark[3] = {0, 0, 0};
    if (remaining >= 2) {
        stream.ReadBuffer(mark, 2);
        if (mark[0] == 0xFF && mark[1] == 0xFE) return TextCharSet::tcsUtf16LE;
        if (mark[0] == 0xFE && mark[1] == 0xFF) return TextCharSet::tcsUtf16BE;
        stream.SetPosition(start);
    }
    if (remaining >= 3) {
        stream.ReadBuffer(mark, 3);
        if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return TextCharSet::tcsUtf8;
        stream.SetPosition(start);
    }
    return TextCharSet::tcsAnsi;
}

namespace {

// The bytes from the stream's position to its end, checked against what the stream holds.
std::string ReadRest(TStream& stream) {
    // Reads everything left, so the stream ends at its end. The size test runs before the string
    // is built, so a stream that reports a huge size raises EOutOfMemory instead of trying the
    // allocation.
    const int64_t remaining = stream.Size() - stream.Position();
    if (remaining <= 0) return {};
    if (static_cast<uint64_t>(remaining) > std::numeric_limits<size_t>::max() / 2)
        throw EOutOfMemory(Format("Out of memory while allocating %d bytes", remaining));
    std::string bytes(static_cast<size_t>(remaining), '\0');
    stream.ReadBuffer(bytes.data(), remaining);
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TWideStrings

TWideStrings::~TWideStrings() { SetAdapter(nullptr); }

// Reading a character that was never given a value records its default as given.
char16_t TWideStrings::Delimiter() const {
    // The flag is set even on a read, which a const method can do only because defined_ is
    // mutable. Assign copies these flags together with the characters.
    defined_ |= sdDelimiter;
    return delimiter_;
}

void TWideStrings::SetDelimiter(char16_t value) {
    defined_ |= sdDelimiter;
    delimiter_ = value;
}

char16_t TWideStrings::QuoteChar() const {
    defined_ |= sdQuoteChar;
    return quoteChar_;
}

void TWideStrings::SetQuoteChar(char16_t value) {
    defined_ |= sdQuoteChar;
    quoteChar_ = value;
}

char16_t TWideStrings::NameValueSeparator() const {
    defined_ |= sdNameValueSeparator;
    return nameValueSeparator_;
}

void TWideStrings::SetNameValueSeparator(char16_t value) {
    defined_ |= sdNameValueSeparator;
    nameValueSeparator_ = value;
}

// The old adapter is released before the new one is stored and referenced. Setting the same
// adapter again releases it and then references it again. The destructor passes nullptr so that
// the last adapter is released.
void TWideStrings::SetAdapter(std::shared_ptr<IWideStringsAdapter> adapter) {
    if (adapter_) adapter_->ReleaseStrings();
    adapter_ = std::move(adapter);
    if (adapter_) adapter_->ReferenceStrings(this);
}

// With this default, a list that keeps no objects reports nullptr for every index. Put and
// IndexOfObject rely on it: IndexOfObject(nullptr) on a non-empty list of this kind returns 0.
TObject* TWideStrings::GetObject(int index) const {
    (void)index;
    return nullptr;
}

// Every line, the last one included, is followed by CR LF, so ["a","b"] gives "a\r\nb\r\n" and an
// empty list gives empty text.
WideString TWideStrings::GetTextStr() const {
    WideString text;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        text += Get(i);
        text += u"\r\n";
    }
    return text;
}

// The default replaces a line by deleting it and inserting the new text at the same index,
// carrying over the object read beforehand.
void TWideStrings::Put(int index, const WideString& s) {
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TWideStrings::PutObject(int index, TObject* object) {
    (void)index;
    (void)object;
}

void TWideStrings::SetCapacity(int capacity) { (void)capacity; }

// The update bracket holds the list's events until the whole text is split, and the catch keeps
// the count balanced when Add raises.
void TWideStrings::SetTextStr(const WideString& text) {
    BeginUpdate();
    try {
        Clear();
        size_t pos = 0;
        // A zero unit ends the text as the terminator of the null-terminated form does.
        const size_t end = std::min(text.size(), text.find(u'\0'));
        while (pos < end) {
            size_t lineEnd = pos;
            // U+2028 (line separator) ends a line as CR and LF do.
            while (lineEnd < end && text[lineEnd] != u'\r' && text[lineEnd] != u'\n' && text[lineEnd] != u'\u2028')
                ++lineEnd;
            Add(text.substr(pos, lineEnd - pos));
            pos = lineEnd;
            // A line end takes at most one CR, then one LF, then one U+2028, in that order.
            // "a\r\rb" therefore gives "a", "", "b", while a trailing "a\r\n" gives only "a", with
            // no empty last line.
            if (pos < end && text[pos] == u'\r') ++pos;
            if (pos < end && text[pos] == u'\n') ++pos;
            if (pos < end && text[pos] == u'\u2028') ++pos;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TWideStrings::SetUpdateState(bool updating) { (void)updating; }

int TWideStrings::CompareStrings(const WideString& s1, const WideString& s2) const {
    // CompareStringW answers 1, 2 or 3, so subtracting CSTR_EQUAL gives -1, 0 or 1. This base
    // version always ignores case.
    return CompareStringW(GetUserDefaultLCID(), NORM_IGNORECASE, s1, s2) - CSTR_EQUAL;
}

int TWideStrings::Add(const WideString& s) {
    const int index = GetCount();
    // Insert at the current count appends, and that count is the new line's index.
    Insert(index, s);
    return index;
}

int TWideStrings::AddObject(const WideString& s, TObject* object) {
    const int index = Add(s);
    // The object is set by index after Add, so it reaches lists that store objects only through
    // PutObject.
    PutObject(index, object);
    return index;
}

void TWideStrings::AddStrings(const TStrings& strings) {
    BeginUpdate();
    try {
        for (int i = 0; i < strings.Count(); ++i)
            AddObject(AnsiToWideCP(strings.Strings(i), CP_ACP), strings.Objects(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TWideStrings::AddStrings(const TWideStrings& strings) {
    BeginUpdate();
    try {
        // Counted first, so that adding a list to itself ends.
        const int count = strings.GetCount();
        for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TWideStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    try {
        // Text and object at index1 are saved first, because the first Put overwrites them.
        const WideString text = Get(index1);
        TObject* object = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, text);
        PutObject(index2, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// A new buffer from WideBufNew holding the text with its CR LF line ends.
char16_t* TWideStrings::GetText() const { return WideBufNew(GetTextStr().c_str()); }

int TWideStrings::IndexOf(const WideString& s) const {
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TWideStrings::IndexOfName(const WideString& name) const {
    const char16_t separator = NameValueSeparator();
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        const WideString text = Get(i);
        const size_t pos = text.find(separator);
        // Only lines that contain the separator count. The name is the text before the first
        // separator, so with '=' the line "Key=Val" has the name "Key".
        if (pos != WideString::npos && CompareStrings(text.substr(0, pos), name) == 0) return i;
    }
    return -1;
}

int TWideStrings::IndexOfObject(const TObject* object) const {
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

void TWideStrings::InsertObject(int index, const WideString& s, TObject* object) {
    // The default inserts the text and then sets the object at the same index.
    Insert(index, s);
    PutObject(index, object);
}

void TWideStrings::LoadFromFile(const WideString& fileName) {
    TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TWideStrings::LoadFromStream(TStream& stream) {
    BeginUpdate();
    try {
        // The bytes are always decoded as UTF-16 little-endian; no byte-order mark is looked for
        // here.
        SetTextStr(Utf16BytesToWide(ReadRest(stream)));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TWideStrings::Move(int curIndex, int newIndex) {
    // newIndex is counted in the list after the deletion. For a, b, c, Move(0, 2) gives b, c after
    // the delete and b, c, a after the insert.
    if (curIndex == newIndex) return;
    BeginUpdate();
    try {
        const WideString text = Get(curIndex);
        TObject* object = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, text, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The file is written beside its name and renamed into place when whole, so a failed save keeps
// the file that was there.
void TWideStrings::SaveToFile(const WideString& fileName) const {
    // The name is expanded before the empty check so that the error carries the full name. An
    // empty name raises EFCreateError with the system text for ENOENT.
    const std::string fullName = WideToUtf8(WideExpandName(fileName));
    if (fileName.empty()) throw EFCreateError(Format(SFCreateErrorEx, fullName, WideToUtf8(WideSysErrorText(ENOENT))));
    SaveFileThroughTemporary(fullName, [this](TStream& file) { SaveToStream(file); });
}

// Written as UTF-16 little-endian, two bytes per unit and no byte-order mark.
void TWideStrings::SaveToStream(TStream& stream) const { WriteUtf16LE(stream, GetTextStr()); }

void TWideStrings::WriteUtf16LE(TStream& stream, const WideString& text) {
    const std::string bytes = WideToUtf16Bytes(text);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A null pointer empties the list.
void TWideStrings::SetText(const char16_t* text) { SetTextStr(text ? WideString(text) : WideString()); }

void TWideStrings::BeginUpdate() {
    // Only the outermost BeginUpdate calls SetUpdateState(true). Nested calls only raise the
    // count.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

void TWideStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored, so the count never goes below 0. Only the call that
    // brings it back to 0 calls SetUpdateState(false).
    if (updateCount_ <= 0) return;
    --updateCount_;
    if (updateCount_ == 0) SetUpdateState(false);
}

bool TWideStrings::Equals(const TWideStrings& other) const {
    const int count = GetCount();
    if (count != other.GetCount()) return false;
    for (int i = 0; i < count; ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

WideString TWideStrings::Names(int index) const {
    const WideString text = Get(index);
    const size_t pos = text.find(NameValueSeparator());
    // A line without the separator has an empty name.
    return pos == WideString::npos ? WideString() : text.substr(0, pos);
}

// Always raises, so no caller continues after Error.
void TWideStrings::Error(const char* message, int data) const { throw EStringListError(Format(message, data)); }

void TWideStrings::Error(const TResStringRec* message, int data) const {
    throw EStringListError(Format(WideToUtf8(LoadWideResString(message)), data));
}

void TWideStrings::Assign(const TPersistent& source) {
    // Assigning a list to itself would clear it before copying; it is skipped.
    if (&source == this) return;
    if (const auto* wide = dynamic_cast<const TWideStrings*>(&source)) {
        BeginUpdate();
        try {
            Clear();
            // The defined flags are copied together with the three characters, so the target
            // reports the same characters as given.
            defined_ = wide->defined_;
            delimiter_ = wide->delimiter_;
            quoteChar_ = wide->quoteChar_;
            nameValueSeparator_ = wide->nameValueSeparator_;
            AddStrings(*wide);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    if (const auto* ansi = dynamic_cast<const TStrings*>(&source)) {
        BeginUpdate();
        try {
            Clear();
            // The framework's 8-bit list uses the fixed characters ',', '"' and '='.
            SetDelimiter(u',');
            SetQuoteChar(u'"');
            SetNameValueSeparator(u'=');
            AddStrings(*ansi);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    // Any other source goes to TPersistent, which handles or rejects it.
    TPersistent::Assign(source);
}

void TWideStrings::AssignTo(TPersistent& dest) const {
    if (auto* wide = dynamic_cast<TWideStrings*>(&dest)) {
        // Another wide list copies from this one through its own Assign, so it gets this list's
        // characters and flags.
        wide->Assign(*this);
        return;
    }
    if (auto* ansi = dynamic_cast<TStrings*>(&dest)) {
        ansi->BeginUpdate();
        try {
            ansi->Clear();
            const int count = GetCount();
            // Each line is converted with CP_ACP, so characters the code page cannot hold arrive
            // as '?'.
            for (int i = 0; i < count; ++i) ansi->AddObject(WideToAnsiCP(Get(i), CP_ACP), GetObject(i));
        } catch (...) {
            ansi->EndUpdate();
            throw;
        }
        ansi->EndUpdate();
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---------------------------------------------------------------------------------------------
// TAnsiStringsForWideStringsAdapter

TAnsiStringsForWideStringsAdapter::TAnsiStringsForWideStringsAdapter(TWideStrings& strings, unsigned codePage)
    : strings_(strings), codePage_(codePage) {}

unsigned TAnsiStringsForWideStringsAdapter::EffectiveCodePage() const {
    // Code page 0 is resolved on every call, so a later change to SystemCodePage applies to the
    // next conversion.
    return codePage_ == 0 ? static_cast<unsigned>(SystemCodePage) : codePage_;
}

std::string TAnsiStringsForWideStringsAdapter::Get(int index) const {
    return WideToAnsiCP(strings_.Get(index), EffectiveCodePage());
}

void TAnsiStringsForWideStringsAdapter::Put(int index, const std::string& s) {
    // The 8-bit text is converted before it reaches the wide list, so the wide list sees only
    // UTF-16.
    strings_.Put(index, AnsiToWideCP(s, EffectiveCodePage()));
}

void TAnsiStringsForWideStringsAdapter::InsertObject(int index, const std::string& s, TObject* object) {
    strings_.InsertObject(index, AnsiToWideCP(s, EffectiveCodePage()), object);
}

void TAnsiStringsForWideStringsAdapter::LoadFromStreamCP(TStream& stream, unsigned codePage) {
    const std::string bytes = ReadRest(stream);
    strings_.BeginUpdate();
    try {
        // Uses the code page passed in, not the adapter's own, and looks for no byte-order mark.
        // The bytes are read before the update bracket opens.
        strings_.SetTextStr(AnsiToWideCP(bytes, codePage));
    } catch (...) {
        strings_.EndUpdate();
        throw;
    }
    strings_.EndUpdate();
}

void TAnsiStringsForWideStringsAdapter::SaveToStreamCP(TStream& stream, unsigned codePage) const {
    // Writes the converted text with no byte-order mark.
    const std::string bytes = WideToAnsiCP(strings_.GetTextStr(), codePage);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// TUniStrings

TUniStrings::TUniStrings() : ansiStrings_(std::make_unique<TAnsiStringsForWideStringsAdapter>(*this, 0)) {}

TUniStrings::~TUniStrings() = default;

// The copy goes through the 8-bit adapter, which converts with the code page it was created with
// (0 here, the system code page).
void TUniStrings::SetAnsiStrings(const TStrings& strings) { ansiStrings_->Assign(strings); }

void TUniStrings::LoadFromFile(const WideString& fileName) {
    TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    // Detection leaves the position after any mark it found, so the stream is rewound and
    // LoadFromStream sees the whole file. The detected set is kept in lastFileCharSet_.
    lastFileCharSet_ = DetectStreamCharSet(stream);
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TUniStrings::LoadFromStreamBOM(TStream& stream, bool withBOM) {
    BeginUpdate();
    try {
        // With withBOM false, no mark is looked for and the bytes are taken as UTF-16
        // little-endian. With it true, a found mark is already passed over and never reaches the
        // text.
        const TextCharSet charSet = withBOM ? DetectStreamCharSet(stream) : TextCharSet::tcsUtf16LE;
        const std::string bytes = ReadRest(stream);
        WideString text;
        switch (charSet) {
            case TextCharSet::tcsUtf16LE: text = Utf16BytesToWide(bytes); break;
            case TextCharSet::tcsUtf16BE: text = Utf16BytesToWide(bytes, true); break;
            case TextCharSet::tcsUtf8: text = Utf8ToWide(bytes); break;
            case TextCharSet::tcsAnsi: text = AnsiToWideCP(bytes, CP_ACP); break;
        }
        SetTextStr(text);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TUniStrings::SaveToFile(const WideString& fileName) const { TWideStrings::SaveToFile(fileName); }

void TUniStrings::SaveToStreamBOM(TStream& stream, bool withBOM) const {
    if (withBOM) {
        // Always the UTF-16 little-endian mark, matching what WriteUtf16LE writes, whatever set
        // the file was loaded from.
        static const uint8_t mark[2] = {0xFF, 0xFE};
        stream.WriteBuffer(mark, 2);
    }
    WriteUtf16LE(stream, GetTextStr());
}

// ---------------------------------------------------------------------------------------------
// TWideStringItems

void TWideStringItems::SetCapacity(int capacity) {
    // A negative capacity reserves nothing but is still recorded in capacity_.
    items_.reserve(static_cast<size_t>(std::max(capacity, 0)));
    capacity_ = capacity;
}

void TWideStringItems::Insert(int index, const WideString& text, TObject* object) {
    // Growth depends on the recorded capacity: 4 up to 8, 16 up to 64, a quarter above that. From
    // 0 the steps are 4, 8, 12, 28, 44, 60, 76, 95.
    if (Count() >= capacity_) SetCapacity(capacity_ + (capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4));
    items_.insert(items_.begin() + index, TItem{text, object});
}

void TWideStringItems::Clear() {
    items_.clear();
    // Clearing also gives the storage back and resets capacity_, so the next Insert grows from 0.
    items_.shrink_to_fit();
    capacity_ = 0;
}

// ---------------------------------------------------------------------------------------------
// TUniStringList

TUniStringList::~TUniStringList() {
    // With the handlers cleared, any Changing or Changed call made during the rest of destruction
    // reaches no handler.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TUniStringList::CheckIndex(int index) const {
    // Valid indexes run from 0 to count - 1. Error raises EStringListError with the bad index.
    if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

WideString TUniStringList::Get(int index) const {
    CheckIndex(index);
    return items_[index].text;
}

TObject* TUniStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[index].object;
}

void TUniStringList::Put(int index, const WideString& s) {
    // Replacing text in place could break the sort order, so a sorted list refuses it.
    if (sorted_) Error(SSortedListError, 0);
    CheckIndex(index);
    Changing();
    items_[index].text = s;
    Changed();
}

// Objects take no part in the order, so a sorted list still accepts them.
void TUniStringList::PutObject(int index, TObject* object) {
    CheckIndex(index);
    Changing();
    items_[index].object = object;
    Changed();
}

// A capacity below the count would drop items; it is refused.
void TUniStringList::SetCapacity(int capacity) {
    if (capacity < GetCount()) Error(SListCapacityError, capacity);
    items_.SetCapacity(capacity);
}

void TUniStringList::SetUpdateState(bool updating) {
    // The flag is stored first. While it is set, edits call no handlers, and when the outermost
    // EndUpdate clears it, Changed reports the whole batch once.
    updating_ = updating;
    if (updating)
        Changing();
    else
        Changed();
}

int TUniStringList::CompareStrings(const WideString& s1, const WideString& s2) const {
    // Flag 0 makes case count, so "a" and "A" are different items in a case-sensitive list.
    return CompareStringW(GetUserDefaultLCID(), caseSensitive_ ? 0 : NORM_IGNORECASE, s1, s2) - CSTR_EQUAL;
}

int TUniStringList::AddObject(const WideString& s, TObject* object) {
    int index = GetCount();
    // An unsorted list always appends. A sorted list inserts at the index Find leaves, so the
    // order is kept.
    if (sorted_ && Find(s, index)) {
        switch (duplicates_) {
            case DuplicateMode::dmIgnore: return index;
            // Error always raises, so this case never falls through to dmAccept.
            case DuplicateMode::dmError: Error(SDuplicateString, 0);
            case DuplicateMode::dmAccept: break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TUniStringList::InsertItem(int index, const WideString& s, TObject* object) {
    // Inserts without any index or sort check, for callers that have already checked. Changing
    // comes before the edit and Changed after it.
    Changing();
    items_.Insert(index, s, object);
    Changed();
}

void TUniStringList::InsertObject(int index, const WideString& s, TObject* object) {
    // A sorted list decides positions itself, so an explicit index is refused.
    if (sorted_) Error(SSortedListError, 0);
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetCount()) Error(SListIndexError, index);
    InsertItem(index, s, object);
}

void TUniStringList::Clear() {
    // Clearing an empty list fires no events.
    if (GetCount() == 0) return;
    Changing();
    items_.Clear();
    Changed();
}

void TUniStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    items_.Delete(index);
    Changed();
}

void TUniStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    items_.Exchange(index1, index2);
    Changed();
}

bool TUniStringList::Find(const WideString& s, int& index) const {
    // The comparer is CompareStrings, so the case setting applies to searches. The flag tells Find
    // whether duplicates are allowed.
    return items_.Find(s, index, duplicates_ == DuplicateMode::dmAccept,
                       [this](const WideString& a, const WideString& b) { return CompareStrings(a, b); });
}

int TUniStringList::IndexOf(const WideString& s) const {
    // An unsorted list searches line by line. A sorted one uses Find.
    if (!sorted_) return TUniStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

int TUniStringList::IndexOfName(const WideString& name) const {
    if (!sorted_) return TUniStrings::IndexOfName(name);
    // With name "Key" and '=', the search is for "Key=". The item at the index Find leaves matches
    // only if it starts with "Key=" under the list's case rule.
    const WideString prefix = name + NameValueSeparator();
    int index = 0;
    Find(prefix, index);
    if (index < GetCount()) {
        const WideString& text = items_[index].text;
        if (text.size() >= prefix.size() && CompareStrings(text.substr(0, prefix.size()), prefix) == 0) return index;
    }
    return -1;
}

void TUniStringList::Changed() {
    // Handlers run only outside an update bracket.
    if (!updating_ && OnChange) OnChange(this);
}

void TUniStringList::Changing() {
    if (!updating_ && OnChanging) OnChanging(this);
}

void TUniStringList::Sort() {
    // The default order is CompareStrings on the item texts, so the case setting applies.
    CustomSort([](TUniStringList& list, int index1, int index2) {
        return list.CompareStrings(list.items_[index1].text, list.items_[index2].text);
    });
}

void TUniStringList::CustomSort(const TStringListSortCompare& compare) {
    // A list already marked sorted, or one with fewer than two items, is left alone. Changing and
    // Changed fire once around the whole sort.
    if (sorted_ || GetCount() < 2) return;
    Changing();
    QuickSort(0, GetCount() - 1, compare);
    Changed();
}

// Pivot at the middle index, followed through the exchanges; recursion on the left part, a loop
// on the right one.
void TUniStringList::QuickSort(int low, int high, const TStringListSortCompare& compare) {
    while (low < high) {
        int i = low, j = high, pivot = (low + high) / 2;
        // As long as compare gives 0 for the pivot against itself, each scan stops at the pivot at
        // the latest and stays inside the range.
        while (i <= j) {
            while (compare(*this, i, pivot) < 0) ++i;
            while (compare(*this, j, pivot) > 0) --j;
            if (i <= j) {
                // The swap goes straight to the items, not through Exchange, so it fires no events
                // and does no index checks.
                if (i != j) items_.Exchange(i, j);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        }
        if (low < j) QuickSort(low, j, compare);
        low = i;
    }
}

void TUniStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Sorting happens before sorted_ is set, because CustomSort does nothing on a list already
    // marked sorted. Turning sorting off keeps the current order.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TUniStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    if (sorted_) {
        // sorted_ is cleared for the same reason, so that the order is rebuilt under the new case
        // rule.
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Form storage

void TWideStrings::DefineProperties(TFiler& filer) {
    TPersistent::DefineProperties(filer);
    // Lines are stored when the list is not empty. With an ancestor, they are stored only when the
    // ancestor is not a wide list or holds different lines.
    bool hasData = GetCount() > 0;
    if (TPersistent* ancestor = filer.Ancestor()) {
        const auto* ancestorList = dynamic_cast<const TWideStrings*>(ancestor);
        hasData = !ancestorList || !Equals(*ancestorList);
    }
    filer.DefineProperty(
        "Strings", [this](TReader& reader) { ReadStringsData(reader); },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (int i = 0; i < GetCount(); ++i) writer.WriteWideString(Get(i));
            writer.WriteListEnd();
        },
        hasData);
}

void TWideStrings::ReadStringsData(TReader& reader) {
    // Accepts either one string, split into lines as SetTextStr does, or a list of strings.
    if (reader.NextValue() != TValueType::vaList) {
        SetTextStr(reader.ReadWideString());
        return;
    }
    reader.ReadListBegin();
    BeginUpdate();
    try {
        Clear();
        while (!reader.EndOfList()) Add(reader.ReadWideString());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // Closes the list in the reader only after the update bracket has ended normally.
    reader.ReadListEnd();
}

namespace {

// A list of 8-bit string values, each decoded.
std::vector<WideString> ReadEncodedList(TReader& reader, WideString (*decode)(std::string_view)) {
    // The whole list is decoded before anything changes, so a decode failure, such as Utf7ToWide
    // raising on bad UTF-7, leaves the target list as it was.
    std::vector<WideString> result;
    reader.ReadListBegin();
    while (!reader.EndOfList()) result.push_back(decode(reader.ReadString()));
    reader.ReadListEnd();
    return result;
}

void ApplyDecodedList(TWideStrings& list, const std::vector<WideString>& strings) {
    // Replaces all lines inside one update bracket, so listeners get one change for the whole
    // list.
    list.BeginUpdate();
    try {
        list.Clear();
        for (const WideString& s : strings) list.Add(s);
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

}  // namespace

void TUniStrings::DefineProperties(TFiler& filer) {
    TWideStrings::DefineProperties(filer);
    // Read only: the same data as Strings, under another name.
    filer.DefineProperty("WideStrings", [this](TReader& reader) { ReadStringsData(reader); }, nullptr, false);
    filer.DefineProperty(
        "WideStringsW",
        [this](TReader& reader) {
            const std::vector<WideString> strings = ReadEncodedList(reader, &Utf8ToWide);
            // UTF-8 lines replace the list only when ApplyWideFormProperties is set or the list is
            // still empty.
            if (ApplyWideFormProperties || GetCount() == 0) ApplyDecodedList(*this, strings);
        },
        nullptr, false);
    filer.DefineProperty(
        "WideStrings_UTF7",
        [this](TReader& reader) {
            const std::vector<WideString> strings = ReadEncodedList(reader, &Utf7ToWide);
            // UTF-7 lines replace the list only when ApplyWideFormProperties is set.
            if (ApplyWideFormProperties) ApplyDecodedList(*this, strings);
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            // Each line is written as UTF-7 in an 8-bit string, so the 8-bit reader above can
            // decode it with Utf7ToWide.
            for (int i = 0; i < GetCount(); ++i) writer.WriteString(WideToUtf7(Get(i)));
            writer.WriteListEnd();
        },
        false);
}

}  // namespace UniWideStrings
