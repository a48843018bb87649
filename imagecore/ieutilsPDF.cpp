/*
 * Writes PDF syntax: each object class puts its own text at the stream's current position and
 * records where that began. The file-level routines number objects by their place in the list, tie
 * pages to the page tree, then write the objects in list order. IEPDFWriteObjects records each
 * object's start, and the cross-reference table built from those offsets must come after it. The
 * catalog has to be the first object added, because the trailer names object 1 as the root.
 */
#include "imagecore/ieutilsPDF.h"

#include <cmath>
#include <cstdio>

#include "imagecore/ieutilsText.h"
#include "rtl/SysUtils.h"

namespace {

// Writes a single byte; used for brackets, blanks and line ends.
void WriteByte(TStream& stream, char c) { stream.WriteBuffer(&c, 1); }

// Fixed-point text of a value the general float text writes with an exponent: up to 10
// decimals, trailing zeros dropped.
std::string FixedPointText(double value) {
    // %.10f of the largest double is about 320 characters, so 400 is enough.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.10f", value);
    std::string text = buffer;
    // A locale with a comma decimal separator would make invalid PDF numbers, so every comma
    // becomes a point.
    for (char& c : text)
        if (c == ',') c = '.';
    // Zeros are stripped only after a point, so "100" keeps its zeros; 1.5e-7 gives "0.0000001500"
    // and then "0.00000015".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // Negatives below the tenth decimal, such as -1e-12, end as "-0" after stripping and are
    // written as plain 0.
    if (text == "-0") text = "0";
    return text;
}

bool IsNameDelimiter(uint8_t c) {
    switch (c) {
        case '#': case '(': case ')': case '<': case '>': case '[': case ']':
        case '{': case '}': case '/': case '%':
            return true;
        default:
            return false;
    }
}

// "A B" becomes "/A#20B"; the delimiter check keeps "/" and "#" inside a name from being read as
// syntax.
std::string NameText(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (char ch : name) {
        const uint8_t c = uint8_t(ch);
        // Below "!" takes in the blank and the control bytes; above "~" takes in byte 127 and
        // every byte with the high bit set.
        if (c < '!' || c > '~' || IsNameDelimiter(c)) {
            out += '#';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Objects

void TIEPDFRefObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    IEStreamWriteStr(stream, IntToStr(RefNumber) + " " + IntToStr(Generation) + " R");
}

void TIEPDFBooleanObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    IEStreamWriteStr(stream, Value ? "true" : "false");
}

void TIEPDFNumericObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    std::string text;
    // NaN and infinity have no PDF form, so they fall back to 0.
    if (!std::isfinite(Value)) {
        text = "0";
    } else {
        text = IEFloatToStrDot(Value);
        // The fixed-point form is used only when the general text holds an exponent.
        if (text.find('E') != std::string::npos) text = FixedPointText(Value);
    }
    IEStreamWriteStr(stream, text);
}

void TIEPDFStringObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    std::string out = "(";
    for (char c : Value) {
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '(': out += "\\("; break;
            case ')': out += "\\)"; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    out += ')';
    IEStreamWriteStr(stream, out);
}

void TIEPDFNameObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    IEStreamWriteStr(stream, NameText(Name));
}

TIEPDFArrayObject::~TIEPDFArrayObject() {
    // Going backwards frees the items in the reverse order of insertion; shared items are only
    // forgotten.
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].Owned) delete items_[i].Object;
}

TIEPDFObject* TIEPDFArrayObject::Add(std::unique_ptr<TIEPDFObject> item) {
    // The pointer is stored before release, so the array takes over ownership of the same object
    // it returns.
    items_.push_back({item.get(), true});
    return item.release();
}

TIEPDFObject* TIEPDFArrayObject::AddShared(TIEPDFObject& item) {
    // The flag goes on the object itself, while the array's own record says it does not own it.
    item.NotOwned = true;
    items_.push_back({&item, false});
    return &item;
}

TIEPDFObject* TIEPDFArrayObject::Items(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[size_t(index)].Object;
}

void TIEPDFArrayObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    WriteByte(stream, '[');
    // Each item, the last included, is followed by a blank, e.g. "[0 0 612 792 ]".
    for (const TItem& item : items_) {
        item.Object->WriteToStream(stream);
        WriteByte(stream, ' ');
    }
    WriteByte(stream, ']');
}

TIEPDFDictionaryObject::~TIEPDFDictionaryObject() {
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].Owned) delete entries_[i].Value;
}

TIEPDFObject* TIEPDFDictionaryObject::Put(const std::string& key, TIEPDFObject* value, bool owned) {
    for (TEntry& entry : entries_) {
        if (entry.Key != key) continue;
        // Putting the same pointer again leaves it alive; a different value replaces and frees an
        // old one only when the dictionary owned it.
        if (entry.Owned && entry.Value != value) delete entry.Value;
        entry.Value = value;
        entry.Owned = owned;
        return value;
    }
    entries_.push_back({key, value, owned});
    return value;
}

TIEPDFObject* TIEPDFDictionaryObject::Add(const std::string& key, std::unique_ptr<TIEPDFObject> value) {
    // The dictionary owns the value from here; Put keeps the key's old place when it already
    // exists.
    return Put(key, value.release(), true);
}

TIEPDFObject* TIEPDFDictionaryObject::AddShared(const std::string& key, TIEPDFObject& value) {
    value.NotOwned = true;
    return Put(key, &value, false);
}

TIEPDFObject* TIEPDFDictionaryObject::Find(const std::string& key) const {
    for (const TEntry& entry : entries_)
        if (entry.Key == key) return entry.Value;
    return nullptr;
}

const std::string& TIEPDFDictionaryObject::Keys(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return entries_[size_t(index)].Key;
}

TIEPDFObject* TIEPDFDictionaryObject::Values(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return entries_[size_t(index)].Value;
}

void TIEPDFDictionaryObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    IEStreamWriteStr(stream, "<< ");
    // Each key is written as a name and then its value, one entry per line, in insertion order.
    for (const TEntry& entry : entries_) {
        IEStreamWriteStr(stream, NameText(entry.Key) + " ");
        entry.Value->WriteToStream(stream);
        WriteByte(stream, '\n');
    }
    IEStreamWriteStr(stream, ">>");
}

TIEPDFStreamObject::TIEPDFStreamObject() : dictionary_(std::make_unique<TIEPDFDictionaryObject>()) {
    // A placeholder that puts Length first among the keys; writing later replaces only its value.
    dictionary_->Add("Length", std::make_unique<TIEPDFNumericObject>(0));
}

std::unique_ptr<TIEPDFStreamObject> TIEPDFStreamObject::CreateFromData(const void* data, int32_t length) {
    auto object = std::make_unique<TIEPDFStreamObject>();
    if (data != nullptr && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        object->data_.assign(bytes, bytes + length);
    }
    return object;
}

void TIEPDFStreamObject::WriteToStream(TStream& stream) {
    MarkOffset(stream);
    // Add replaces the previous Length (and frees it), so repeated writes keep one Length with the
    // current data size.
    dictionary_->Add("Length", std::make_unique<TIEPDFNumericObject>(double(data_.size())));
    dictionary_->WriteToStream(stream);
    IEStreamWriteStr(stream, "\nstream\n");
    // The data go out unchanged, so the dictionary must describe any filter they were encoded
    // with.
    if (!data_.empty()) stream.WriteBuffer(data_.data(), int64_t(data_.size()));
    IEStreamWriteStr(stream, "\nendstream");
}

// ---------------------------------------------------------------------------------------------
// File structure

void IEPDFWriteHeader(TStream& stream) {
    IEStreamWriteLineLF(stream, "%PDF-1.4");
    // A comment of bytes above 127 tells transfer programs that the file is binary.
    static const char marker[] = {'%', char(0xE2), char(0xE3), char(0xCF), char(0xD3), '\n'};
    stream.WriteBuffer(marker, sizeof marker);
}

// The number is the count after adding, so the first object is 1, the second 2, and so on.
TIEPDFObject* IEPDFAddObject(TIEPDFObjectList& objectList, std::unique_ptr<TIEPDFObject> object) {
    TIEPDFObject* added = object.get();
    objectList.Add(std::move(object));
    added->ObjectNumber = objectList.Count();
    return added;
}

TIEPDFDictionaryObject* IEPDFAddCatalog(TIEPDFObjectList& objectList) {
    auto catalog = std::make_unique<TIEPDFDictionaryObject>();
    catalog->Add("Type", std::make_unique<TIEPDFNameObject>("Catalog"));
    return static_cast<TIEPDFDictionaryObject*>(IEPDFAddObject(objectList, std::move(catalog)));
}

TIEPDFDictionaryObject* IEPDFAddPage(TIEPDFObjectList& objectList, TIEPDFPageList& pageList,
                                     const TIEPDFObject* resources,
                                     std::unique_ptr<TIEPDFArrayObject> mediaBox,
                                     int32_t contentsNumber) {
    auto page = std::make_unique<TIEPDFDictionaryObject>();
    page->Add("Type", std::make_unique<TIEPDFNameObject>("Page"));
    // The reference uses resources->ObjectNumber, so resources must already be in the list when
    // the page is made.
    if (resources != nullptr)
        page->Add("Resources", std::make_unique<TIEPDFRefObject>(resources->ObjectNumber, 0));
    if (mediaBox) page->Add("MediaBox", std::move(mediaBox));
    page->Add("Contents", std::make_unique<TIEPDFRefObject>(contentsNumber, 0));
    auto* added = static_cast<TIEPDFDictionaryObject*>(IEPDFAddObject(objectList, std::move(page)));
    pageList.Add(added);
    return added;
}

TIEPDFDictionaryObject* IEPDFAddPages(TIEPDFObjectList& objectList, TIEPDFPageList& pageList) {
    // The Pages node joins the list first so that its number is known before the kids and parents
    // point at it.
    auto* pages = static_cast<TIEPDFDictionaryObject*>(
        IEPDFAddObject(objectList, std::make_unique<TIEPDFDictionaryObject>()));
    pages->Add("Type", std::make_unique<TIEPDFNameObject>("Pages"));
    auto kids = std::make_unique<TIEPDFArrayObject>();
    for (TIEPDFDictionaryObject* page : pageList) {
        kids->Add(std::make_unique<TIEPDFRefObject>(page->ObjectNumber, 0));
        // Every page in pageList gets its /Parent here, so this call must come after the last
        // IEPDFAddPage.
        page->Add("Parent", std::make_unique<TIEPDFRefObject>(pages->ObjectNumber, 0));
    }
    pages->Add("Kids", std::move(kids));
    pages->Add("Count", std::make_unique<TIEPDFNumericObject>(pageList.Count()));
    // The cast gives nullptr when the first object is no dictionary; the second test covers a list
    // whose first object is this node itself.
    auto* catalog = dynamic_cast<TIEPDFDictionaryObject*>(objectList.First());
    if (catalog != nullptr && catalog != pages)
        catalog->Add("Pages", std::make_unique<TIEPDFRefObject>(pages->ObjectNumber, 0));
    return pages;
}

void IEPDFWriteObjects(TStream& stream, TIEPDFObjectList& objectList) {
    for (TIEPDFObject* object : objectList) {
        // Taken before the "n 0 obj" line, because WriteToStream moves Offset to where the
        // object's body starts and the table needs the line start.
        const int64_t start = stream.Position();
        IEStreamWriteLineLF(stream, IntToStr(object->ObjectNumber) + " 0 obj");
        object->WriteToStream(stream);
        WriteByte(stream, '\n');
        IEStreamWriteLineLF(stream, "endobj");
        // Offsets are kept as 32-bit values, so the table is right only for files below 2 GiB.
        object->Offset = int32_t(start);
    }
}

void IEPDFWriteXRefTrailer(TStream& stream, TIEPDFObjectList& objectList,
                           const TIEPDFObject* infoDictionary) {
    const int64_t xrefOffset = stream.Position();
    // One more than the object count, because entry 0 is the head of the free list.
    const int32_t size = objectList.Count() + 1;
    IEStreamWriteLineLF(stream, "xref");
    IEStreamWriteLineLF(stream, "0 " + IntToStr(size));
    // Every entry is 20 bytes: ten-digit offset, generation, type and a two-byte line end.
    IEStreamWriteLineLF(stream, "0000000000 65535 f ");
    for (const TIEPDFObject* object : objectList)
        IEStreamWriteLineLF(stream, IEPadLeft(IntToStr(object->Offset), 10, '0') + " 00000 n ");
    IEStreamWriteLineLF(stream, "trailer");
    IEStreamWriteLineLF(stream, "<< /Size " + IntToStr(size));
    // Object 1 is the catalog only when IEPDFAddCatalog was the first object added.
    IEStreamWriteLineLF(stream, "/Root 1 0 R");
    if (infoDictionary != nullptr)
        IEStreamWriteLineLF(stream, "/Info " + IntToStr(infoDictionary->ObjectNumber) + " 0 R");
    IEStreamWriteLineLF(stream, ">>");
    IEStreamWriteLineLF(stream, "startxref");
    // The position of the "xref" keyword, taken before it was written.
    IEStreamWriteLineLF(stream, IntToStr(xrefOffset));
    IEStreamWriteLineLF(stream, "%%EOF");
}

std::string IEPadLeft(const std::string& text, int32_t length, char fill) {
    // Text already of that length or longer, or a length of 0 or less, comes back unchanged;
    // ("42", 5, '0') gives "00042".
    if (int64_t(text.size()) >= length) return text;
    return std::string(size_t(length) - text.size(), fill) + text;
}

void IEStreamWriteLineLF(TStream& stream, const std::string& text) {
    IEStreamWriteStr(stream, text);
    WriteByte(stream, '\n');
}

void IEStreamWriteStr(TStream& stream, const std::string& text) {
    // Empty text writes nothing, so no zero-length write reaches the stream.
    if (!text.empty()) stream.WriteBuffer(text.data(), int64_t(text.size()));
}
