// UTF-16 INI files: the abstract INI object with its typed reads and writes, and the INI file held
// in memory with hashed look-up of sections and keys. The file may be ANSI, UTF-8 or UTF-16; it is
// written back as UTF-16LE with a byte-order mark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "UniWideStrings.h"

// A hash of UTF-16 keys to integers. Buckets are chains; a new item goes to the head of its chain,
// so among equal keys the one added last is found.
class TUniStringHash : public TObject {
public:
    explicit TUniStringHash(uint32_t bucketCount = 256);
    ~TUniStringHash() override;
    TUniStringHash(const TUniStringHash&) = delete;
    TUniStringHash& operator=(const TUniStringHash&) = delete;

    void Add(const WideString& key, int32_t value);
    void Clear();
    int32_t ValueOf(const WideString& key) const;   // -1 when absent
    // h := (h rotated left by 2) xor unit, over 32 bits.
    virtual uint32_t HashOf(const WideString& key) const;

private:
    struct THashItem {
        std::unique_ptr<THashItem> next;
        WideString key;
        int32_t value = 0;
    };
    std::vector<std::unique_ptr<THashItem>> buckets_;
};

// A string list whose IndexOf and IndexOfName are hashed; the hashes are rebuilt on the first
// look-up after a change.
class TUniHashedStringList : public TUniStringList {
public:
    TUniHashedStringList() = default;
    ~TUniHashedStringList() override;

    void Changed() override;
    int IndexOf(const WideString& s) const override;
    int IndexOfName(const WideString& name) const override;
    std::string ClassName() const override { return "TUniHashedStringList"; }

private:
    WideString HashKey(const WideString& s) const;
    void DropHashesOfOtherCase() const;
    void UpdateValueHash() const;
    void UpdateNameHash() const;

    mutable std::unique_ptr<TUniStringHash> valueHash_;
    mutable std::unique_ptr<TUniStringHash> nameHash_;
    mutable bool valueHashValid_ = false;
    mutable bool nameHashValid_ = false;
    mutable bool hashesCaseSensitive_ = false;   // the comparison the hashes were built for
};

using TWideStringsBase = UniWideStrings::TWideStrings;

// The abstract INI object. Dates, times and floats are written as "yyyy-mm-dd", "hh:nn:ss",
// "yyyy-mm-dd hh:nn:ss" and the shortest decimal text with '.'; they are read in the same forms.
class TUniCustomIniFile : public TObject {
public:
    explicit TUniCustomIniFile(const WideString& fileName) : fileName_(fileName) {}
    const WideString& FileName() const { return fileName_; }

    virtual WideString ReadString(const WideString& section, const WideString& ident, const WideString& defaultValue) const = 0;
    virtual void WriteString(const WideString& section, const WideString& ident, const WideString& value) = 0;
    // "0x1F" and "0X1F" read as hexadecimal like "$1F"; text that is not an integer gives the default.
    virtual int32_t ReadInteger(const WideString& section, const WideString& ident, int32_t defaultValue) const;
    virtual void WriteInteger(const WideString& section, const WideString& ident, int32_t value);
    virtual bool ReadBool(const WideString& section, const WideString& ident, bool defaultValue) const;
    virtual void WriteBool(const WideString& section, const WideString& ident, bool value);
    // Hexadecimal text (two digits a byte) into the stream; returns the bytes from the position of
    // the memory stream used to its end (0 for an empty value).
    virtual int32_t ReadBinaryStream(const WideString& section, const WideString& ident, TStream& stream) const;
    virtual TDateTime ReadDate(const WideString& section, const WideString& ident, TDateTime defaultValue) const;
    virtual TDateTime ReadDateTime(const WideString& section, const WideString& ident, TDateTime defaultValue) const;
    virtual double ReadFloat(const WideString& section, const WideString& ident, double defaultValue) const;
    virtual TDateTime ReadTime(const WideString& section, const WideString& ident, TDateTime defaultValue) const;
    virtual void WriteBinaryStream(const WideString& section, const WideString& ident, TStream& stream);
    virtual void WriteDate(const WideString& section, const WideString& ident, TDateTime value);
    virtual void WriteDateTime(const WideString& section, const WideString& ident, TDateTime value);
    virtual void WriteFloat(const WideString& section, const WideString& ident, double value);
    virtual void WriteTime(const WideString& section, const WideString& ident, TDateTime value);
    virtual void ReadSection(const WideString& section, TWideStringsBase& strings) const = 0;
    virtual void ReadSections(TWideStringsBase& strings) const = 0;
    virtual void ReadSectionValues(const WideString& section, TWideStringsBase& strings) const = 0;
    virtual void EraseSection(const WideString& section) = 0;
    virtual void DeleteKey(const WideString& section, const WideString& ident) = 0;
    virtual void UpdateFile() = 0;

    std::string ClassName() const override { return "TUniCustomIniFile"; }

private:
    WideString fileName_;
};

// The INI file in memory: read once by the constructor (a missing file gives an empty object),
// written only by UpdateFile. Sections and keys ignore case; with a repeated section or key the
// last one takes the reads and writes.
class TUniMemIniFile : public TUniCustomIniFile {
public:
    explicit TUniMemIniFile(const WideString& fileName);
    ~TUniMemIniFile() override;

    bool CaseSensitive() const { return sections_->CaseSensitive(); }
    void Clear();

    WideString ReadString(const WideString& section, const WideString& ident, const WideString& defaultValue) const override;
    void WriteString(const WideString& section, const WideString& ident, const WideString& value) override;
    void ReadSection(const WideString& section, TWideStringsBase& strings) const override;
    void ReadSections(TWideStringsBase& strings) const override;
    void ReadSectionValues(const WideString& section, TWideStringsBase& strings) const override;
    void EraseSection(const WideString& section) override;
    void DeleteKey(const WideString& section, const WideString& ident) override;
    // Rewrites the file: every section's header, its lines as stored and an empty line.
    void UpdateFile() override;

    std::string ClassName() const override { return "TUniMemIniFile"; }

private:
    void LoadValues();
    TUniHashedStringList* AddSection(const WideString& section);
    TUniHashedStringList* SectionList(int index) const;

    std::unique_ptr<TUniHashedStringList> sections_;
};
