// A minimal PDF object model for the image library's PDF writer: one class per object type, each
// writing its own syntax, and the file-level routines that number the indirect objects, build the
// catalog and the page tree, and write the header, the objects, the cross-reference table and the
// trailer of a PDF 1.4 file. Output is 8-bit text with LF line ends; stream data is written raw.
//
// Order of use: IEPDFAddCatalog (object 1, the trailer's /Root); the information dictionary,
// resources and streams with IEPDFAddObject; IEPDFAddPage per page; IEPDFAddPages;
// IEPDFWriteHeader; IEPDFWriteObjects; IEPDFWriteXRefTrailer. The object list owns its objects;
// an object that is also placed in an array or dictionary is added there with AddShared, which
// marks it not owned. A container remembers at insertion which items it owns and never looks at a
// shared item again when it is freed, so the list may free its objects in any order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Classes.h"

class TIEPDFObject : public TObject {
public:
    TIEPDFObject() = default;
    TIEPDFObject(const TIEPDFObject&) = delete;
    TIEPDFObject& operator=(const TIEPDFObject&) = delete;

    // 0 for a direct object; the position in the object list (from 1) for an indirect one.
    int32_t ObjectNumber = 0;
    // Where the object's output began: set by WriteToStream, then by IEPDFWriteObjects to the
    // start of its "n 0 obj" line.
    int32_t Offset = 0;
    // Set when the object is placed in an array or dictionary that does not own it.
    bool NotOwned = false;

    virtual void WriteToStream(TStream& stream) = 0;
    std::string ClassName() const override { return "TIEPDFObject"; }

protected:
    void MarkOffset(TStream& stream) { Offset = int32_t(stream.Position()); }
};

// "5 0 R"
class TIEPDFRefObject : public TIEPDFObject {
public:
    TIEPDFRefObject(int32_t objectNumber, int32_t generation)
        : RefNumber(objectNumber), Generation(generation) {}
    int32_t RefNumber;
    int32_t Generation;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFRefObject"; }
};

class TIEPDFBooleanObject : public TIEPDFObject {
public:
    explicit TIEPDFBooleanObject(bool value) : Value(value) {}
    bool Value;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFBooleanObject"; }
};

// A number with "." as decimal separator and never an exponent (PDF has none): values the
// general float text would write in scientific form are written in fixed point, and values
// that are not finite as 0.
class TIEPDFNumericObject : public TIEPDFObject {
public:
    explicit TIEPDFNumericObject(double value) : Value(value) {}
    double Value;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFNumericObject"; }
};

// A literal string "(...)": backspace, tab, LF, form feed and CR as \b \t \n \f \r, and the
// parentheses and the backslash preceded by a backslash; every other byte as it is.
class TIEPDFStringObject : public TIEPDFObject {
public:
    explicit TIEPDFStringObject(std::string value) : Value(std::move(value)) {}
    std::string Value;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFStringObject"; }
};

// "/Name": bytes outside "!".."~" and the delimiters # ( ) < > [ ] { } / % are written as "#"
// and two upper-case hexadecimal digits.
class TIEPDFNameObject : public TIEPDFObject {
public:
    explicit TIEPDFNameObject(std::string name) : Name(std::move(name)) {}
    std::string Name;
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFNameObject"; }
};

// "[" then every item followed by one blank, then "]".
class TIEPDFArrayObject : public TIEPDFObject {
public:
    TIEPDFArrayObject() = default;
    ~TIEPDFArrayObject() override;   // frees the items it owns, last first
    // Appends an item the array owns; returns it.
    TIEPDFObject* Add(std::unique_ptr<TIEPDFObject> item);
    // Appends an item held elsewhere (an object of the object list) and marks it NotOwned.
    TIEPDFObject* AddShared(TIEPDFObject& item);
    int32_t Count() const { return int32_t(items_.size()); }
    TIEPDFObject* Items(int32_t index) const;   // EListError for a bad index
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFArrayObject"; }

private:
    struct TItem {
        TIEPDFObject* Object;
        bool Owned;
    };
    std::vector<TItem> items_;
};

// "<< " then "/Key value" LF per entry in insertion order, then ">>".
class TIEPDFDictionaryObject : public TIEPDFObject {
public:
    TIEPDFDictionaryObject() = default;
    ~TIEPDFDictionaryObject() override;   // frees the values it owns, last first
    // Sets the value of key (written without "/"), owned by the dictionary. A key that is
    // already there keeps its place and gets the new value, the old one freed when the
    // dictionary owned it: PDF allows each key once.
    TIEPDFObject* Add(const std::string& key, std::unique_ptr<TIEPDFObject> value);
    // The same for a value held elsewhere, which is marked NotOwned.
    TIEPDFObject* AddShared(const std::string& key, TIEPDFObject& value);
    // The value of key, nullptr when there is none.
    TIEPDFObject* Find(const std::string& key) const;
    int32_t Count() const { return int32_t(entries_.size()); }
    const std::string& Keys(int32_t index) const;      // EListError for a bad index
    TIEPDFObject* Values(int32_t index) const;         // EListError for a bad index
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFDictionaryObject"; }

private:
    struct TEntry {
        std::string Key;
        TIEPDFObject* Value;
        bool Owned;
    };
    TIEPDFObject* Put(const std::string& key, TIEPDFObject* value, bool owned);
    std::vector<TEntry> entries_;
};

// The dictionary (with "Length" set to the data length when written), LF, "stream", LF, the
// raw data, LF, "endstream".
class TIEPDFStreamObject : public TIEPDFObject {
public:
    TIEPDFStreamObject();
    // The same with a copy of length bytes of data (none for a length below 1).
    static std::unique_ptr<TIEPDFStreamObject> CreateFromData(const void* data, int32_t length);
    TIEPDFDictionaryObject& Dictionary() { return *dictionary_; }
    const std::vector<uint8_t>& Data() const { return data_; }
    int32_t DataLength() const { return int32_t(data_.size()); }
    void WriteToStream(TStream& stream) override;
    std::string ClassName() const override { return "TIEPDFStreamObject"; }

private:
    std::unique_ptr<TIEPDFDictionaryObject> dictionary_;
    std::vector<uint8_t> data_;
};

// The writer's list of indirect objects; it owns them.
using TIEPDFObjectList = TObjectList<TIEPDFObject>;
// The pages made by IEPDFAddPage, held by the object list.
using TIEPDFPageList = TList<TIEPDFDictionaryObject>;

// "%PDF-1.4" and a comment line of four bytes above 127 that marks the file as binary.
void IEPDFWriteHeader(TStream& stream);
// Appends object to the list; its object number becomes the list's new count. Returns it.
TIEPDFObject* IEPDFAddObject(TIEPDFObjectList& objectList, std::unique_ptr<TIEPDFObject> object);
// A new dictionary /Type /Catalog added to the list.
TIEPDFDictionaryObject* IEPDFAddCatalog(TIEPDFObjectList& objectList);
// A new dictionary /Type /Page with /Resources (a reference, only when resources is given),
// /MediaBox and /Contents contentsNumber 0 R, added to the list and appended to pageList.
TIEPDFDictionaryObject* IEPDFAddPage(TIEPDFObjectList& objectList, TIEPDFPageList& pageList,
                                     const TIEPDFObject* resources,
                                     std::unique_ptr<TIEPDFArrayObject> mediaBox,
                                     int32_t contentsNumber);
// A new dictionary /Type /Pages added to the list, with /Kids (references to the pages in
// order, each page getting /Parent) and /Count; the first object of the list (the catalog) gets
// /Pages pointing at it.
TIEPDFDictionaryObject* IEPDFAddPages(TIEPDFObjectList& objectList, TIEPDFPageList& pageList);
// Writes every object of the list as "n 0 obj" LF, the object, LF, "endobj" LF and records
// where each began.
void IEPDFWriteObjects(TStream& stream, TIEPDFObjectList& objectList);
// The cross-reference table of the written objects and the trailer with /Size, /Root 1 0 R,
// /Info (when infoDictionary is given), startxref and %%EOF.
void IEPDFWriteXRefTrailer(TStream& stream, TIEPDFObjectList& objectList,
                           const TIEPDFObject* infoDictionary);

// text with fill put in front until it is length characters long.
std::string IEPadLeft(const std::string& text, int32_t length, char fill);
// Writes text and LF.
void IEStreamWriteLineLF(TStream& stream, const std::string& text);
// Writes text.
void IEStreamWriteStr(TStream& stream, const std::string& text);
