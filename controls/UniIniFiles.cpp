// UTF-16 INI files held in memory, with hashed sections and keys.
#include "UniIniFiles.h"

#include <cmath>
#include <cstdio>

#include "UniSysUtils.h"

// ---------------------------------------------------------------------------------------------
// TUniStringHash

TUniStringHash::TUniStringHash(uint32_t bucketCount) : buckets_(bucketCount == 0 ? 1 : bucketCount) {}

// Clear unlinks each chain iteratively before the vector destroys its heads.
TUniStringHash::~TUniStringHash() { Clear(); }

uint32_t TUniStringHash::HashOf(const WideString& key) const {
    uint32_t hash = 0;
    // Rotate left by 2, then xor the code unit. For example, "AB": 0 xor 0x41 gives 0x41; rotated,
    // that gives 0x104, and 0x104 xor 0x42 gives 0x146.
    for (char16_t unit : key) hash = ((hash << 2) | (hash >> 30)) ^ unit;
    return hash;
}

void TUniStringHash::Add(const WideString& key, int32_t value) {
    // The bucket is the hash modulo the bucket count; the constructor keeps at least one bucket,
    // so this never divides by zero.
    auto& head = buckets_[HashOf(key) % buckets_.size()];
    auto item = std::make_unique<THashItem>();
    item->key = key;
    item->value = value;
    // Duplicates are not checked. The new item becomes the chain head and shadows earlier items
    // with the same key.
    item->next = std::move(head);
    head = std::move(item);
}

// Chains are unlinked item by item, so a long chain is not freed recursively.
void TUniStringHash::Clear() {
    for (auto& head : buckets_)
        while (head) head = std::move(head->next);
}

int32_t TUniStringHash::ValueOf(const WideString& key) const {
    for (const THashItem* item = buckets_[HashOf(key) % buckets_.size()].get(); item; item = item->next.get())
        if (item->key == key) return item->value;
    // -1 matches the "not found" value that the string list look-ups return.
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TUniHashedStringList

TUniHashedStringList::~TUniHashedStringList() = default;

// Any change invalidates both hashes; they are rebuilt lazily by the next IndexOf or IndexOfName.
void TUniHashedStringList::Changed() {
    TUniStringList::Changed();
    valueHashValid_ = false;
    nameHashValid_ = false;
}

WideString TUniHashedStringList::HashKey(const WideString& s) const {
    // Case-insensitive lists hash the upper-cased text, so "Key" and "KEY" land on the same entry.
    return CaseSensitive() ? s : WideUpperCase(s);
}

// Switching case sensitivity changes every key: hashes built for the other comparison are stale.
void TUniHashedStringList::DropHashesOfOtherCase() const {
    if (hashesCaseSensitive_ != CaseSensitive()) {
        hashesCaseSensitive_ = CaseSensitive();
        valueHashValid_ = nameHashValid_ = false;
    }
}

void TUniHashedStringList::UpdateValueHash() const {
    DropHashesOfOtherCase();
    if (valueHashValid_) return;
    // The hash object is made once with 256 buckets and then only cleared and refilled.
    if (valueHash_)
        valueHash_->Clear();
    else
        valueHash_ = std::make_unique<TUniStringHash>(256);
    const int count = GetCount();
    // Lines are added in index order, so for repeated lines the later index shadows the earlier
    // one, and IndexOf returns the last match.
    for (int i = 0; i < count; ++i) valueHash_->Add(HashKey(Get(i)), i);
    valueHashValid_ = true;
}

void TUniHashedStringList::UpdateNameHash() const {
    DropHashesOfOtherCase();
    if (nameHashValid_) return;
    if (nameHash_)
        nameHash_->Clear();
    else
        nameHash_ = std::make_unique<TUniStringHash>(256);
    const char16_t separator = NameValueSeparator();
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        const WideString text = Get(i);
        // Only the first separator splits name from value: "a=b=c" has the name "a". A line
        // without a separator is never found by IndexOfName.
        const size_t pos = text.find(separator);
        if (pos != WideString::npos) nameHash_->Add(HashKey(text.substr(0, pos)), i);
    }
    nameHashValid_ = true;
}

int TUniHashedStringList::IndexOf(const WideString& s) const {
    UpdateValueHash();
    // Returns -1 when no line equals s under the list's case rule.
    return valueHash_->ValueOf(HashKey(s));
}

int TUniHashedStringList::IndexOfName(const WideString& name) const {
    UpdateNameHash();
    // With repeated names, this returns the index of the last line with that name.
    return nameHash_->ValueOf(HashKey(name));
}

// ---------------------------------------------------------------------------------------------
// Typed values of TUniCustomIniFile

namespace {

WideString DateText(TDateTime value) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char text[16];
    // The fields are zero-padded to 4, 2 and 2 digits, which is the form TextToDateTime reads
    // back.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return Utf8ToWide(text);
}

WideString TimeText(TDateTime value) {
    // Takes the fraction of the day as whole seconds. The absolute value makes a negative date
    // count forward from midnight. Rounding can reach 86400, which the modulo folds to 0:
    // 0.99999999 of a day gives 86399.999, rounds to 86400 and prints 00:00:00.
    const int64_t seconds = Round(std::fabs(value - std::trunc(value)) * 86400.0) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return Utf8ToWide(text);
}

// Reads the digits of one field; EConvertError when there are none or too many.
int ReadField(const std::string& text, size_t& pos, size_t maxDigits) {
    const size_t start = pos;
    int value = 0;
    // Stops at maxDigits. With "123" and a maximum of 2 it reads 12 and leaves "3", which then
    // fails the following separator check.
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos == start) throw EConvertError(Format("'%s' is not a valid date and time", text));
    return value;
}

void Expect(const std::string& text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) throw EConvertError(Format("'%s' is not a valid date and time", text));
    ++pos;
}

TDateTime ParseDate(const std::string& text, size_t& pos) {
    const int year = ReadField(text, pos, 4);
    Expect(text, pos, '-');
    const int month = ReadField(text, pos, 2);
    Expect(text, pos, '-');
    const int day = ReadField(text, pos, 2);
    // ParseDate itself does no range checking; the field values go to EncodeDate unchanged.
    return EncodeDate(year, month, day);
}

double ParseTime(const std::string& text, size_t& pos) {
    const int hours = ReadField(text, pos, 2);
    Expect(text, pos, ':');
    const int minutes = ReadField(text, pos, 2);
    int seconds = 0;
    // Seconds are optional, so "hh:nn" reads as "hh:nn:00".
    if (pos < text.size() && text[pos] == ':') seconds = ReadField(text, ++pos, 2);
    if (hours > 23 || minutes > 59 || seconds > 59) throw EConvertError(Format("'%s' is not a valid time", text));
    // The result is a fraction of a day: 06:00:00 gives 21600 / 86400 = 0.25.
    return (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

void ExpectEnd(const std::string& text, size_t pos) {
    if (pos != text.size()) throw EConvertError(Format("'%s' is not a valid date and time", text));
}

enum class TDateKind { Date, DateTime, Time };

TDateTime TextToDateTime(const std::string& text, TDateKind kind) {
    size_t pos = 0;
    if (kind == TDateKind::Time) {
        const double time = ParseTime(text, pos);
        ExpectEnd(text, pos);
        return time;
    }
    const TDateTime date = ParseDate(text, pos);
    // A date-time value may be a bare date, and then its time is zero.
    if (kind == TDateKind::DateTime && pos < text.size()) {
        Expect(text, pos, ' ');
        const double time = ParseTime(text, pos);
        ExpectEnd(text, pos);
        // For a negative date the time is subtracted, which matches TimeText reading the absolute
        // value of the fraction, so written values read back unchanged.
        return date < 0 ? date - time : date + time;
    }
    ExpectEnd(text, pos);
    return date;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Bytes of hexadecimal text, two digits each, up to the first pair that is not hexadecimal.
std::string HexToBytes(const WideString& text) {
    std::string bytes;
    // An odd trailing digit is ignored, and decoding stops at the first invalid pair. For example,
    // "4A5" gives the single byte 0x4A.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) break;
        bytes += static_cast<char>((high << 4) | low);
    }
    return bytes;
}

}  // namespace

int32_t TUniCustomIniFile::ReadInteger(const WideString& section, const WideString& ident, int32_t defaultValue) const {
    WideString text = ReadString(section, ident, WideString());
    // The length must exceed 2, so a bare "0x" is not rewritten and gives the default.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = u"$" + text.substr(2);
    int32_t value = 0;
    // The conversion works on UTF-8 text; an empty or absent value fails TryStrToInt and gives the
    // default.
    return TryStrToInt(WideToUtf8(text), value) ? value : defaultValue;
}

void TUniCustomIniFile::WriteInteger(const WideString& section, const WideString& ident, int32_t value) {
    WriteString(section, ident, Utf8ToWide(IntToStr(value)));
}

bool TUniCustomIniFile::ReadBool(const WideString& section, const WideString& ident, bool defaultValue) const {
    // Any nonzero integer reads as true; text that is not an integer falls back to the default
    // through ReadInteger.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TUniCustomIniFile::WriteBool(const WideString& section, const WideString& ident, bool value) {
    WriteString(section, ident, value ? u"1" : u"0");
}

int32_t TUniCustomIniFile::ReadBinaryStream(const WideString& section, const WideString& ident, TStream& stream) const {
    const WideString text = ReadString(section, ident, WideString());
    // An absent or empty value writes nothing to the stream.
    if (text.empty()) return 0;
    const std::string bytes = HexToBytes(text);
    TMemoryStream temporary;
    // A memory stream receives the bytes directly. Any other stream gets them through a temporary
    // memory stream, then one write of its own.
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    TMemoryStream& target = memory ? *memory : temporary;
    const int64_t position = target.Position();
    target.SetSize(target.Size() + static_cast<int64_t>(bytes.size()));
    target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The position is restored after the write, so the memory stream is left at the start of the
    // new bytes.
    target.SetPosition(position);
    if (!memory && !bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The count runs from the saved position to the end of the memory stream, so it can exceed the
    // decoded bytes when the stream already held data past its position. For the empty temporary,
    // it equals the decoded byte count.
    return static_cast<int32_t>(target.Size() - position);
}

void TUniCustomIniFile::WriteBinaryStream(const WideString& section, const WideString& ident, TStream& stream) {
    static const char16_t* const digits = u"0123456789ABCDEF";
    WideString text;
    uint8_t buffer[4096];
    // Reads from the stream's current position in 4096-byte blocks until Read returns 0 or less.
    for (int64_t read; (read = stream.Read(buffer, sizeof buffer)) > 0;)
        for (int64_t i = 0; i < read; ++i) {
            // Each byte becomes two upper-case digits, high nibble first; byte 0x3C becomes "3C".
            text += digits[buffer[i] >> 4];
            text += digits[buffer[i] & 15];
        }
    WriteString(section, ident, text);
}

namespace {

// An empty text or one that does not convert gives the default; other errors pass through.
template <typename Convert>
double ReadConverted(const WideString& text, double defaultValue, Convert convert) {
    if (text.empty()) return defaultValue;
    try {
        // Only EConvertError is caught, so failures of another kind reach the caller.
        return convert(WideToUtf8(text));
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

}  // namespace

TDateTime TUniCustomIniFile::ReadDate(const WideString& section, const WideString& ident, TDateTime defaultValue) const {
    return ReadConverted(ReadString(section, ident, WideString()), defaultValue,
                         [](const std::string& text) { return TextToDateTime(text, TDateKind::Date); });
}

TDateTime TUniCustomIniFile::ReadDateTime(const WideString& section, const WideString& ident, TDateTime defaultValue) const {
    return ReadConverted(ReadString(section, ident, WideString()), defaultValue,
                         [](const std::string& text) { return TextToDateTime(text, TDateKind::DateTime); });
}

double TUniCustomIniFile::ReadFloat(const WideString& section, const WideString& ident, double defaultValue) const {
    return ReadConverted(ReadString(section, ident, WideString()), defaultValue,
                         [](const std::string& text) { return StrToFloat(text); });
}

TDateTime TUniCustomIniFile::ReadTime(const WideString& section, const WideString& ident, TDateTime defaultValue) const {
    return ReadConverted(ReadString(section, ident, WideString()), defaultValue,
                         [](const std::string& text) { return TextToDateTime(text, TDateKind::Time); });
}

void TUniCustomIniFile::WriteDate(const WideString& section, const WideString& ident, TDateTime value) {
    WriteString(section, ident, DateText(value));
}

void TUniCustomIniFile::WriteDateTime(const WideString& section, const WideString& ident, TDateTime value) {
    WriteString(section, ident, DateText(value) + u" " + TimeText(value));
}

void TUniCustomIniFile::WriteFloat(const WideString& section, const WideString& ident, double value) {
    WriteString(section, ident, Utf8ToWide(FloatToStr(value)));
}

void TUniCustomIniFile::WriteTime(const WideString& section, const WideString& ident, TDateTime value) {
    WriteString(section, ident, TimeText(value));
}

// ---------------------------------------------------------------------------------------------
// TUniMemIniFile

TUniMemIniFile::TUniMemIniFile(const WideString& fileName)
    : TUniCustomIniFile(fileName), sections_(std::make_unique<TUniHashedStringList>()) {
    // The file is read once, here; later changes to the file on disk are not seen.
    LoadValues();
}

TUniMemIniFile::~TUniMemIniFile() { Clear(); }

TUniHashedStringList* TUniMemIniFile::SectionList(int index) const {
    // Each section name's object is its list; the cast relies on AddSection being the only code
    // that stores objects in sections_.
    return static_cast<TUniHashedStringList*>(sections_->GetObject(index));
}

// The section lists are owned here and held as the objects of the section names.
TUniHashedStringList* TUniMemIniFile::AddSection(const WideString& section) {
    auto list = std::make_unique<TUniHashedStringList>();
    sections_->AddObject(section, list.get());
    // Ownership passes to the object slot of the section name; Clear and EraseSection delete the
    // list again.
    return list.release();
}

void TUniMemIniFile::Clear() {
    // Each list is deleted through a temporary unique_ptr before the names are cleared, while the
    // indexes still refer to them.
    for (int i = 0; i < sections_->GetCount(); ++i) std::unique_ptr<TUniHashedStringList>(SectionList(i)).reset();
    sections_->Clear();
}

void TUniMemIniFile::LoadValues() {
    // A missing file or an empty name leaves the object as it is; an existing file replaces
    // everything held so far.
    if (FileName().empty() || !WideIsFile(FileName())) return;
    TUniStringList lines;
    lines.LoadFromFile(FileName());
    Clear();
    TUniHashedStringList* current = nullptr;
    for (int i = 0; i < lines.GetCount(); ++i) {
        const WideString line = WideTrim(lines.Get(i));
        // Blank lines and lines starting with ';' are dropped, so UpdateFile does not write them
        // back.
        if (line.empty() || line[0] == u';') continue;
        // A line such as "[ Main ]" opens section "Main", because the text inside the brackets is
        // trimmed too.
        if (line.front() == u'[' && line.back() == u']') {
            current = AddSection(WideTrim(std::u16string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        // Lines that come before any section header are dropped.
        if (!current) continue;
        const size_t equals = line.find(u'=');
        // Spaces around the first '=' are removed, so "key = value" is stored as "key=value". A
        // line without '=' is stored as it is.
        if (equals == WideString::npos)
            current->Add(line);
        else
            current->Add(WideTrim(std::u16string_view(line).substr(0, equals)) + u"=" +
                         WideTrim(std::u16string_view(line).substr(equals + 1)));
    }
}

WideString TUniMemIniFile::ReadString(const WideString& section, const WideString& ident, const WideString& defaultValue) const {
    const int sectionIndex = sections_->IndexOf(section);
    if (sectionIndex < 0) return defaultValue;
    const TUniHashedStringList* lines = SectionList(sectionIndex);
    const int lineIndex = lines->IndexOfName(ident);
    if (lineIndex < 0) return defaultValue;
    const WideString line = lines->Get(lineIndex);
    // The value starts one unit after the name's length. For the line "Key=abc" and ident "key",
    // substr(4) gives "abc"; for "Key=" the result is empty.
    return line.size() > ident.size() ? line.substr(ident.size() + 1) : WideString();
}

void TUniMemIniFile::WriteString(const WideString& section, const WideString& ident, const WideString& value) {
    const int sectionIndex = sections_->IndexOf(section);
    TUniHashedStringList* lines = sectionIndex >= 0 ? SectionList(sectionIndex) : AddSection(section);
    const WideString line = ident + u"=" + value;
    // The last line with that name is replaced; otherwise the line is appended. A missing section
    // was created at the end above.
    const int lineIndex = lines->IndexOfName(ident);
    if (lineIndex >= 0)
        lines->Put(lineIndex, line);
    else
        lines->Add(line);
}

void TUniMemIniFile::ReadSection(const WideString& section, TWideStringsBase& strings) const {
    strings.BeginUpdate();
    try {
        // EndUpdate runs on both paths, so a failing Add still closes the update bracket.
        strings.Clear();
        const int sectionIndex = sections_->IndexOf(section);
        if (sectionIndex >= 0) {
            const TUniHashedStringList* lines = SectionList(sectionIndex);
            // Names are listed in stored order, and repeated keys appear once per occurrence.
            for (int i = 0; i < lines->GetCount(); ++i) strings.Add(lines->Names(i));
        }
    } catch (...) {
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}

void TUniMemIniFile::ReadSections(TWideStringsBase& strings) const { strings.Assign(*sections_); }

void TUniMemIniFile::ReadSectionValues(const WideString& section, TWideStringsBase& strings) const {
    // Cleared first, so an unknown section leaves the list empty.
    strings.Clear();
    const int sectionIndex = sections_->IndexOf(section);
    if (sectionIndex >= 0) strings.Assign(*SectionList(sectionIndex));
}

void TUniMemIniFile::EraseSection(const WideString& section) {
    const int sectionIndex = sections_->IndexOf(section);
    if (sectionIndex < 0) return;
    // The list is freed before its entry is deleted, while the index still refers to it.
    std::unique_ptr<TUniHashedStringList>(SectionList(sectionIndex)).reset();
    sections_->Delete(sectionIndex);
}

void TUniMemIniFile::DeleteKey(const WideString& section, const WideString& ident) {
    const int sectionIndex = sections_->IndexOf(section);
    if (sectionIndex < 0) return;
    TUniHashedStringList* lines = SectionList(sectionIndex);
    const int lineIndex = lines->IndexOfName(ident);
    // Only the last line with that name is deleted; earlier duplicates stay and become the ones
    // found.
    if (lineIndex >= 0) lines->Delete(lineIndex);
}

void TUniMemIniFile::UpdateFile() {
    TUniStringList lines;
    lines.BeginUpdate();
    for (int i = 0; i < sections_->GetCount(); ++i) {
        lines.Add(u"[" + sections_->Get(i) + u"]");
        const TUniHashedStringList* section = SectionList(i);
        for (int k = 0; k < section->GetCount(); ++k) lines.Add(section->Get(k));
        // An empty line follows each section, including the last one.
        lines.Add(WideString());
    }
    lines.EndUpdate();
    // The whole file is rebuilt from memory, so lines that LoadValues dropped are not kept.
    lines.SaveToFile(FileName());
}
