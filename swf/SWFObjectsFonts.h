// Fonts: the glyph-outline fonts DefineFont, DefineFont2 and DefineFont3, the font information
// tags DefineFontInfo and DefineFontInfo2, the alignment zones of DefineFontAlignZones and the
// name tag DefineFontName, with the kerning and zone records they hold.
//
// Glyph outlines are shape record lists; the font tags only frame them. Font names are byte
// strings in the system code page, which is UTF-8 here, so the conversion to and from UTF-8 that
// SWF 6 and later ask for keeps the bytes as they are: a name is never encoded twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsShapes.h"

// One glyph: its outline as shape records.
using TSWFGlyphShape = TObjectList<TSWFShapeRecord>;


// The DefineFont a file reader read last: DefineFontInfo bodies do not say how many codes they
// hold, and take the glyph count of the font they describe from here.
struct TSWFLastDefineFont {
    bool Known = false;      // a DefineFont has been read
    uint16_t FontID = 0;
    uint16_t GlyphCount = 0;
};

// ---------------------------------------------------------------------------------------------
// DefineFont, DefineFont2, DefineFont3

class TSWFDefineFont : public TSWFObject {
public:
    TSWFDefineFont() : TSWFDefineFont(10) {}

    uint16_t FontID = 0;
    // One record list per glyph, in glyph order. The movie builder switches it to non-owning
    // mode and appends its own lists, which then outlive the tag.
    TObjectList<TSWFGlyphShape> GlyphShapeTable;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 1; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    // EWriteError when the outlines do not fit the 16-bit offsets of this tag.
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineFont(uint16_t TagID) : TSWFObject(TagID) {}

    // The glyph part of the XML form: in the element, or in an external data file of kind font
    // (its own XML, or the raw tag body with the settings' raw option).
    void WriteGlyphPartXML(IXMLNode Node, TXMLReadWriteSettings& Settings);
    void ReadGlyphPartXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings);
    // Whether there is a glyph part to write.
    virtual bool HasGlyphPartXML() const { return GlyphShapeTable.Count() > 0; }
    // The glyph (and kerning) children of Node.
    virtual void WriteGlyphsXML(IXMLNode Node);
    virtual void ReadGlyphsXML(const IXMLNode& Node);

    // Writes one glyph SHAPE: the bit-count byte 0x10 (one fill-index bit, no line-index bits),
    // the records, an end record when the list lacks one, padding to the byte.
    static void WriteGlyph(TBitsEngine& BE, TSWFGlyphShape& Glyph);
};

class TSWFKerningRecord : public TObject {
public:
    int32_t FontKerningAdjustment = 0;   // SI16 on the wire
    uint16_t FontKerningCode1 = 0;
    uint16_t FontKerningCode2 = 0;

    void Assign(const TSWFKerningRecord& Source);
};

class TSWFDefineFont2 : public TSWFDefineFont {
public:
    TSWFDefineFont2() : TSWFDefineFont2(48) {}

    // One code per glyph, in glyph order; with layout one advance and one bounds rectangle too.
    std::vector<uint16_t> CodeTable;
    std::vector<int32_t> FontAdvanceTable;   // SI16 on the wire
    uint16_t FontAscent = 0;
    TObjectList<TSWFRect> FontBoundsTable;
    uint16_t FontDescent = 0;
    bool FontFlagsANSI = false;
    bool FontFlagsBold = false;
    bool FontFlagsHasLayout = false;
    bool FontFlagsItalic = false;
    bool FontFlagsShiftJIS = false;
    bool FontFlagsSmallText = false;
    bool FontFlagsWideCodes = false;
    // Set by the writer to the offset width it used.
    bool FontFlagsWideOffsets = false;
    int16_t FontLeading = 0;
    std::string FontName;
    uint16_t KerningCount = 0;   // the count last read; writing counts the records
    uint8_t LanguageCode = 0;
    uint8_t SWFVersion = 0;      // version of the file the tag belongs to

    // The kerning table, made (empty, owning) on first use.
    TObjectList<TSWFKerningRecord>& GetKerningTable();
    // The kerning table when it exists, else nullptr.
    const TObjectList<TSWFKerningRecord>* FontKerningTable() const { return FontKerningTable_.get(); }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // EReadError when a count, an offset or a field lies beyond the body.
    void ReadFromStream(TBitsEngine& BE) override;
    // Offsets are 32-bit when the tag was read with them, from 129 glyphs on for a tag made in
    // memory, and whenever the outlines are too long for 16-bit offsets. EWriteError when the
    // tables do not have one entry per glyph or a value does not fit its field.
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineFont2(uint16_t TagID) : TSWFDefineFont(TagID) {}
    bool HasGlyphPartXML() const override { return !CodeTable.empty(); }
    void WriteGlyphsXML(IXMLNode Node) override;
    void ReadGlyphsXML(const IXMLNode& Node) override;

private:
    std::unique_ptr<TObjectList<TSWFKerningRecord>> FontKerningTable_;
    // The offset width came from a file: a rewrite keeps it unless the outlines need more.
    bool OffsetWidthFromFile_ = false;
};

class TSWFDefineFont3 : public TSWFDefineFont2 {
public:
    TSWFDefineFont3() : TSWFDefineFont2(75) { FontFlagsWideCodes = true; }
    uint8_t MinVersion() override { return 8; }
};

// ---------------------------------------------------------------------------------------------
// DefineFontInfo, DefineFontInfo2

class TSWFDefineFontInfo : public TSWFObject {
public:
    TSWFDefineFontInfo() : TSWFDefineFontInfo(13) {}

    std::vector<uint16_t> CodeTable;
    bool FontFlagsANSI = false;
    bool FontFlagsBold = false;
    bool FontFlagsItalic = false;
    bool FontFlagsShiftJIS = false;
    bool FontFlagsSmallText = false;
    bool FontFlagsWideCodes = false;
    uint16_t FontID = 0;
    std::string FontName;
    uint8_t SWFVersion = 0;
    // A read hint that the file reader sets: the DefineFont it read before this tag.
    TSWFLastDefineFont LastDefineFont;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // The code count is the glyph count of LastDefineFont when that font has this tag's FontID;
    // otherwise the codes fill the rest of the body.
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineFontInfo(uint16_t TagID) : TSWFObject(TagID) {}
    // The body of both tags; DefineFontInfo2 passes its language code.
    void ReadBody(TBitsEngine& BE, uint8_t* LanguageCode);
    void WriteBody(TBitsEngine& BE, bool HasLanguageCode, uint8_t LanguageCode);
};

class TSWFDefineFontInfo2 : public TSWFDefineFontInfo {
public:
    TSWFDefineFontInfo2() : TSWFDefineFontInfo(62) {}

    uint8_t LanguageCode = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 6; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// ---------------------------------------------------------------------------------------------
// DefineFontAlignZones

// One alignment zone; both values are the raw 16 bits of a half-precision float.
class TSWFZoneData : public TObject {
public:
    uint16_t AlignmentCoordinate = 0;
    uint16_t Range = 0;
};

class TSWFZoneRecord : public TObjectList<TSWFZoneData> {
public:
    uint8_t NumZoneData = 0;   // set by the readers and by the writer to the number of zone data
    bool ZoneMaskX = false;
    bool ZoneMaskY = false;

    TSWFZoneData* AddZoneData();
    TSWFZoneData* GetZoneData(int Index) const { return Items(Index); }
};

class TSWFZoneTable : public TObjectList<TSWFZoneRecord> {
public:
    TSWFZoneRecord* AddZoneRecord();
    TSWFZoneRecord* GetZoneRecord(int Index) const { return Items(Index); }
};

class TSWFDefineFontAlignZones : public TSWFObject {
public:
    TSWFDefineFontAlignZones() : TSWFObject(73) {}

    uint8_t CSMTableHint = 0;   // 2 bits
    uint16_t FontID = 0;
    TSWFZoneTable ZoneTable;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    // EWriteError for a zone record of more than 255 zone data.
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// ---------------------------------------------------------------------------------------------
// DefineFontName: name and copyright, both as stored (never converted).

class TSWFDefineFontName : public TSWFObject {
public:
    TSWFDefineFontName() : TSWFObject(88) {}

    uint16_t FontID = 0;
    std::string FontName;
    std::string FontCopyright;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 9; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
