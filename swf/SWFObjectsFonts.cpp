/*
 * Converts the SWF font tags (DefineFont, DefineFont2 and DefineFont3, DefineFontInfo and
 * DefineFontInfo2, DefineFontAlignZones, DefineFontName) between their binary tag bodies and XML,
 * and deep-copies them through Assign. Each tag reads its body through a TSWFBodyReader, which
 * bounds reads to BodySize and checks counts before loops, and writes through TBitsEngine.
 * DefineFont2 extends DefineFont: it reuses the glyph writer and the glyph-part XML routines,
 * which can move the glyphs into a separate data file chosen by TXMLReadWriteSettings.
 * DefineFontInfo takes its code count from LastDefineFont when that state is known and has the
 * same font id.
 */
#include "swf/SWFObjectsFonts.h"

#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

// Returns the named attribute as a bool, with Default standing in when the node lacks the
// attribute.
bool OptionalFlag(const IXMLNode& Node, const std::string& Name, bool Default) {
    return ReadXMLAttr(Node, Name, Default).AsBool();
}

// The style flags that DefineFont2 and the font info tags share in XML: each optional when read
// (ANSI true when absent, the others false).
template <typename Font>
void ReadFontFlagsXML(const IXMLNode& Node, Font& F) {
    F.FontFlagsSmallText = OptionalFlag(Node, "SmallText", false);
    F.FontFlagsShiftJIS = OptionalFlag(Node, "ShiftJIS", false);
    F.FontFlagsANSI = OptionalFlag(Node, "ANSI", true);
    F.FontFlagsItalic = OptionalFlag(Node, "Italic", false);
    F.FontFlagsBold = OptionalFlag(Node, "Bold", false);
}

// The same flags, each written whether set or not.
template <typename Font>
void WriteFontFlagsXML(IXMLNode Node, const Font& F) {
    Node.SetAttribute("SmallText", F.FontFlagsSmallText);
    Node.SetAttribute("ShiftJIS", F.FontFlagsShiftJIS);
    Node.SetAttribute("ANSI", F.FontFlagsANSI);
    Node.SetAttribute("Italic", F.FontFlagsItalic);
    Node.SetAttribute("Bold", F.FontFlagsBold);
}

// Builds the tag name used as the prefix of every read and write error message, looked up from
// TagID.
std::string TagName(const TSWFObject& Tag) {
    return TagNameById(int16_t(Tag.TagID));
}

// A name with its UI8 byte length. From SWF 6 on names are UTF-8, which is also the system code
// page, so the bytes are written as they stand.
void WriteLengthPrefixedName(TBitsEngine& BE, const std::string& Name, const std::string& Tag) {
    // The length is a single byte, so a name of 300 bytes throws rather than being cut short and
    // misread by a reader.
    if (Name.size() > 255)
        throw EWriteError(Format("%s: the font name of %d bytes does not fit its length byte", Tag,
                                 int(Name.size())));
    BE.WriteByte(uint8_t(Name.size()));
    BE.WriteString(Name, false, true);
}

// A code in one byte, or two with wide codes; a code that does not fit its field would name
// another character.
void WriteCode(TBitsEngine& BE, uint16_t Code, bool WideCodes, const std::string& Tag) {
    // For example, code 300 is written as a UI16 when WideCodes is set, and throws when it is not.
    // Code 65 is written as one byte.
    if (WideCodes) {
        BE.WriteWord(Code);
        return;
    }
    if (Code > 255)
        throw EWriteError(Format("%s: the code %d needs wide codes", Tag, int(Code)));
    BE.WriteByte(uint8_t(Code));
}

// An SI16 field that also takes the unsigned form of its 16 bits (how XML gives advances).
void WriteSI16(TBitsEngine& BE, int32_t Value, const char* Field, const std::string& Tag) {
    // The range accepts both the signed and the unsigned reading of 16 bits. The cast keeps the
    // same bits, so -1 and 65535 are both written as 0xFFFF.
    if (Value < -32768 || Value > 65535)
        throw EWriteError(Format("%s: the %s %d does not fit in 16 bits", Tag, Field, Value));
    BE.WriteWord(uint16_t(Value));
}

// Reads one glyph SHAPE at the reader's position: the bit-count byte and the records.
std::unique_ptr<TSWFGlyphShape> ReadGlyph(TSWFBodyReader& Body, int Index) {
    // The high nibble of the first byte is the fill bit count and the low nibble is the line bit
    // count. For example, 0x10 gives 1 fill bit and 0 line bits. A shape error is passed to
    // Body.Fail with the glyph index in front.
    auto glyph = std::make_unique<TSWFGlyphShape>();
    const uint8_t bits = Body.Byte();
    try {
        ReadShapeRecords(Body.Engine(), *glyph, bits >> 4, bits & 15, nullptr);
    } catch (const EReadError& E) {
        Body.Fail(Format("glyph %d: %s", Index, E.Message()));
    }
    return glyph;
}

// A DefineFont2 glyph starts by selecting fill style 1: a first style change that selects no
// fill style, or fill style 1 with index 0, is made to.
void SelectGlyphFill(TSWFGlyphShape& Glyph) {
    // Only the first record is examined. An empty glyph, or one that starts with an edge, is left
    // as it is. For example, a first style change with StateFillStyle1 set and FillStyle1 0
    // becomes fill style 1 with StateFillStyle0 cleared. The record is changed in place, so the
    // stored glyph keeps the change after writing.
    if (Glyph.Count() == 0 || Glyph[0]->RecordKind != srStyleChange) return;
    auto* change = static_cast<TSWFStyleChangeRecord*>(Glyph[0]);
    const bool noFill = !change->StateFillStyle0 && !change->StateFillStyle1;
    if (noFill || (change->StateFillStyle1 && change->FillStyle1 == 0)) {
        change->StateFillStyle0 = false;
        change->StateFillStyle1 = true;
        change->StateLineStyle = true;
        change->SetFillStyle1(1);
    }
}

// Writes a glyph record list as the children of a "Glyph" element.
void WriteGlyphRecordsXML(IXMLNode Child, const TObjectList<TSWFGlyphShape>& Table, int Index) {
    // An index past the end of the glyph table leaves the Glyph element without children.
    // DefineFont2 walks its codes, which can outnumber the outlines.
    if (Index < Table.Count()) WriteShapeRecordsXML(Child, *Table[Index], false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DefineFont: FontID, OffsetTable (UI16 per glyph, from the table's start), the glyph SHAPEs

void TSWFDefineFont::Assign(const TBasedSWFObject& Source) {
    // The base fields are copied first. Each source glyph's records are then copied into a new
    // shape, which is appended to the glyphs this object already holds; the list is not cleared.
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineFont>(Source);
    FontID = source.FontID;
    for (const TSWFGlyphShape* glyph : source.GlyphShapeTable) {
        auto copy = std::make_unique<TSWFGlyphShape>();
        CopyShapeRecordList(*glyph, *copy);
        GlyphShapeTable.Add(std::move(copy));
    }
}

void TSWFDefineFont::ReadFromStream(TBitsEngine& BE) {
    // Reads past BodySize fail through the reader, with the tag name in the message.
    TSWFBodyReader body(BE, BodySize, TagName(*this));
    FontID = body.Word();
    // The first offset gives the glyph count: the table ends where the first glyph begins. A
    // body that ends after the id has no table at all.
    uint16_t count = 0;
    if (!body.AtEnd()) {
        // The offsets are relative to the table's start, so a first offset of 10 means 5 glyphs.
        // The remaining 4 offsets (8 bytes) are checked to exist and then skipped. An odd first
        // offset rounds down.
        count = body.Word() / 2;
        if (count > 0) {
            body.CheckCount(count - 1, 2, "glyph offsets");
            body.Seek(body.Position() + 2 * int64_t(count - 1));
            // Every glyph takes at least its bit-count byte and a byte for the end record.
            body.CheckCount(count, 2, "glyphs");
        }
    }
    // The glyphs follow one another; the offsets are not needed to find them.
    for (int i = 0; i < count; ++i) GlyphShapeTable.Add(ReadGlyph(body, i));
}

void TSWFDefineFont::WriteTagBody(TBitsEngine& BE) {
    // A font with no glyphs writes one zero offset word, which the reader turns into a count of 0
    // / 2 = 0.
    BE.WriteWord(FontID);
    const int count = GlyphShapeTable.Count();
    if (count == 0) {
        BE.WriteWord(0);
        return;
    }
    TMemoryStream glyphs;
    TBitsEngine glyphEngine(glyphs);
    std::vector<int64_t> offsets;
    for (TSWFGlyphShape* glyph : GlyphShapeTable) {
        // Each offset is the table size, 2 bytes per glyph, plus the glyph's position in the
        // buffer. With 3 glyphs the first offset is 6, and the second is 6 plus the first glyph's
        // length.
        offsets.push_back(2 * int64_t(count) + glyphs.Position());
        WriteGlyph(glyphEngine, *glyph);
    }
    // Offsets only grow, so the last one is the largest; if it fits in 16 bits, all of them fit.
    if (offsets.back() > 0xFFFF)
        throw EWriteError(Format("%s: %d glyphs do not fit the 16-bit offsets of the tag",
                                 TagName(*this), count));
    for (int64_t offset : offsets) BE.WriteWord(uint16_t(offset));
    BE.WriteChars(glyphs.Memory(), int32_t(glyphs.Size()));
}

void TSWFDefineFont::WriteGlyph(TBitsEngine& BE, TSWFGlyphShape& Glyph) {
    // The fixed count byte gives 1 fill bit and 0 line bits. The loop forces the same widths onto
    // every style change so its fields are written at those sizes. This changes the stored
    // records.
    BE.WriteByte(0x10);
    for (TSWFShapeRecord* record : Glyph) {
        if (record->RecordKind == srStyleChange) {
            auto* change = static_cast<TSWFStyleChangeRecord*>(record);
            change->FillBits = 1;
            change->LineBits = 0;
        }
        record->WriteToStream(BE);
    }
    // Six zero bits form an end record: a non-edge record with every change flag clear. They are
    // added only when the glyph does not already end with one. FlushBits then pads the glyph to a
    // whole byte.
    if (Glyph.Count() == 0 || Glyph.Last()->RecordKind != srEndShape) BE.WriteBits(0, 6);
    BE.FlushBits(true);
}

void TSWFDefineFont::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // The ID is required here. DefineFont2 keeps its current FontID as the default instead.
    FontID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    ReadGlyphPartXML(Node, Settings);
}

void TSWFDefineFont::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // The glyph part goes first. In the external XML case it saves Node.XML() to the data file, so
    // the attributes set afterwards stay out of that file.
    WriteGlyphPartXML(Node, Settings);
    Node.SetAttribute("ID", FontID);
}

// Num records the index, but reading ignores it and takes the glyphs in element order.
void TSWFDefineFont::WriteGlyphsXML(IXMLNode Node) {
    for (int i = 0; i < GlyphShapeTable.Count(); ++i) {
        IXMLNode child = Node.AddChild("Glyph");
        child.SetAttribute("Num", i);
        WriteGlyphRecordsXML(child, GlyphShapeTable, i);
    }
}

void TSWFDefineFont::ReadGlyphsXML(const IXMLNode& Node) {
    // Every child element becomes a glyph, whatever its name.
    for (const IXMLNode& child : XMLChildElements(Node)) {
        auto glyph = std::make_unique<TSWFGlyphShape>();
        ReadShapeRecordsXML(child, *glyph, false);
        GlyphShapeTable.Add(std::move(glyph));
    }
}

void TSWFDefineFont::WriteGlyphPartXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // There are three cases. Inline only: the glyphs are written as children. External raw: the
    // file holds the binary tag body and no children are written. External XML: the children are
    // built, saved with the whole node into the file, and then removed from the node.
    if (!HasGlyphPartXML()) return;
    // The font kind counts as external when its bit, 1 shifted left by dkFont, is set in
    // ExternalKinds.
    const bool external = (Settings.ExternalKinds & (1 << dkFont)) != 0;
    const bool raw = Settings.RawActionFiles;
    if (!(external && raw)) WriteGlyphsXML(Node);
    if (!external) return;

    const std::string name = Settings.MakeDataFileName(dkFont);
    const std::string path = Settings.GetDataDir(dkFont) + name;
    if (FileExists(path)) DeleteFile(path);
    TMemoryStream data;
    if (raw) {
        TBitsEngine dataEngine(data);
        // The same body the tag writes to a stream. ReadGlyphPartXML reads it back with
        // ReadFromStream.
        WriteTagBody(dataEngine);
        dataEngine.FlushBits(true);
    } else {
        // An XML declaration is prepended because the file is a standalone document, loaded back
        // with TXMLDocument.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Node.XML();
        data.WriteBuffer(text.data(), int64_t(text.size()));
        Node.ChildNodes().Clear();
    }
    data.SaveToFile(path);
    // File and FileType tell ReadGlyphPartXML where the glyphs are and which form they are in.
    // Only "bytecode" selects the binary path when reading.
    Node.SetAttribute("File", Settings.GetRelativeDataDir(dkFont) + name);
    Node.SetAttribute("FileType", raw ? "bytecode" : "AC");
}

void TSWFDefineFont::ReadGlyphPartXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // Without a File attribute the glyphs are the node's own children.
    if (!Node.HasAttribute("File")) {
        ReadGlyphsXML(Node);
        return;
    }
    const std::string path = Settings.ExpandPath(dkFont, Node.Attributes("File").AsString());
    if (SameText(ReadXMLAttr(Node, "FileType", "").AsString(), "bytecode")) {
        // The file holds the whole tag body.
        TMemoryStream data;
        data.LoadFromFile(path);
        // BodySize is set to the file size so the body reader stops at the file's end.
        // ReadFromStream then overwrites FontID and every other body field with the file's values.
        BodySize = uint32_t(data.Size());
        TBitsEngine dataEngine(data);
        ReadFromStream(dataEngine);
        return;
    }
    TXMLDocument document;
    // Any other FileType, including "AC" or none, is read as XML, and the glyphs are taken from
    // the children of the root element.
    document.LoadFromFile(path);
    ReadGlyphsXML(document.DocumentElement());
}

// ---------------------------------------------------------------------------------------------
// DefineFont2, DefineFont3: FontID, flags, LanguageCode, name, NumGlyphs, OffsetTable and
// CodeTableOffset, the glyph SHAPEs, CodeTable, [layout: ascent, descent, leading, advances,
// bounds, kerning records]

void TSWFKerningRecord::Assign(const TSWFKerningRecord& Source) {
    FontKerningAdjustment = Source.FontKerningAdjustment;
    FontKerningCode1 = Source.FontKerningCode1;
    FontKerningCode2 = Source.FontKerningCode2;
}

TObjectList<TSWFKerningRecord>& TSWFDefineFont2::GetKerningTable() {
    // The kerning table is created on first access. Until then FontKerningTable() can give null,
    // which Assign and WriteGlyphsXML check for.
    if (!FontKerningTable_) FontKerningTable_ = std::make_unique<TObjectList<TSWFKerningRecord>>();
    return *FontKerningTable_;
}

// Codes, advances, bounds and kerning records are appended to what this object already holds. The
// layout fields and tables are copied only when the source has layout, although the HasLayout flag
// is copied either way.
void TSWFDefineFont2::Assign(const TBasedSWFObject& Source) {
    TSWFDefineFont::Assign(Source);
    const auto& source = AssignSource<TSWFDefineFont2>(Source);
    SWFVersion = source.SWFVersion;
    FontFlagsANSI = source.FontFlagsANSI;
    FontFlagsBold = source.FontFlagsBold;
    FontFlagsHasLayout = source.FontFlagsHasLayout;
    FontFlagsItalic = source.FontFlagsItalic;
    FontFlagsShiftJIS = source.FontFlagsShiftJIS;
    FontFlagsSmallText = source.FontFlagsSmallText;
    FontFlagsWideCodes = source.FontFlagsWideCodes;
    FontFlagsWideOffsets = source.FontFlagsWideOffsets;
    OffsetWidthFromFile_ = source.OffsetWidthFromFile_;
    LanguageCode = source.LanguageCode;
    FontName = source.FontName;
    CodeTable.insert(CodeTable.end(), source.CodeTable.begin(), source.CodeTable.end());
    if (source.FontFlagsHasLayout) {
        FontAscent = source.FontAscent;
        FontDescent = source.FontDescent;
        FontLeading = source.FontLeading;
        FontAdvanceTable.insert(FontAdvanceTable.end(), source.FontAdvanceTable.begin(),
                                source.FontAdvanceTable.end());
        for (const TSWFRect* bounds : source.FontBoundsTable) {
            auto copy = std::make_unique<TSWFRect>();
            copy->Assign(*bounds);
            FontBoundsTable.Add(std::move(copy));
        }
        if (const auto* kerning = source.FontKerningTable()) {
            for (const TSWFKerningRecord* record : *kerning) {
                auto copy = std::make_unique<TSWFKerningRecord>();
                copy->Assign(*record);
                GetKerningTable().Add(std::move(copy));
            }
        }
    }
}

void TSWFDefineFont2::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagName(*this));
    FontID = body.Word();
    const uint8_t flags = body.Byte();
    FontFlagsHasLayout = (flags & 0x80) != 0;
    FontFlagsShiftJIS = (flags & 0x40) != 0;
    FontFlagsSmallText = (flags & 0x20) != 0;
    FontFlagsANSI = (flags & 0x10) != 0;
    FontFlagsWideOffsets = (flags & 0x08) != 0;
    FontFlagsWideCodes = (flags & 0x04) != 0;
    FontFlagsItalic = (flags & 0x02) != 0;
    FontFlagsBold = (flags & 0x01) != 0;
    // Marks the offset width as coming from a file, so WriteTagBody keeps FontFlagsWideOffsets
    // unless the glyph data forces wide offsets.
    OffsetWidthFromFile_ = true;
    LanguageCode = body.Byte();
    // UTF-8 from SWF 6 on, which is the system code page: the bytes stay as they are.
    FontName = body.Chars(body.Byte());

    const uint16_t count = body.Word();
    const int64_t width = FontFlagsWideOffsets ? 4 : 2;
    const int64_t tableStart = body.Position();
    if (count > 0) {
        // The table holds count + 1 entries: one per glyph plus CodeTableOffset. All of them are
        // checked to fit before any is read.
        body.CheckCount(int64_t(count) + 1, width, "glyph offsets");
        std::vector<uint32_t> offsets(size_t(count) + 1);
        for (uint32_t& offset : offsets) offset = width == 4 ? body.DWord() : body.Word();
        // Each glyph is read from its offset, which must point past the table into the body.
        const int64_t tableSize = (int64_t(count) + 1) * width;
        const int64_t afterTable = body.Size() - tableStart;
        for (int i = 0; i < count; ++i) {
            // Offsets count from tableStart and must land after the table and before the body's
            // end. With 2 glyphs and narrow offsets, tableSize is 6, so an offset of 4 would point
            // into the table and fails. Each glyph is found by seeking, so the offsets need not
            // rise in order.
            if (offsets[i] < tableSize || offsets[i] >= afterTable)
                body.Fail(Format("the offset %u of glyph %d lies outside the %d bytes of glyph data", offsets[i], i,
                                 afterTable - tableSize));
            body.Seek(tableStart + offsets[i]);
            GlyphShapeTable.Add(ReadGlyph(body, i));
        }
        // The codes follow the last glyph.
        body.CheckCount(count, FontFlagsWideCodes ? 2 : 1, "codes");
        for (int i = 0; i < count; ++i) CodeTable.push_back(FontFlagsWideCodes ? body.Word() : body.Byte());
    }
    if (!FontFlagsHasLayout) return;
    // With no glyphs there are no advances or bounds, but the ascent, descent, leading and kerning
    // count are still read.
    FontAscent = body.Word();
    FontDescent = body.Word();
    FontLeading = int16_t(body.Word());
    if (count > 0) {
        body.CheckCount(count, 2, "advances");
        for (int i = 0; i < count; ++i) FontAdvanceTable.push_back(int16_t(body.Word()));
        // A RECT takes at least one byte.
        body.CheckCount(count, 1, "glyph bounds");
        for (int i = 0; i < count; ++i) {
            auto bounds = std::make_unique<TSWFRect>();
            bounds->SetRect(body.Rect());
            FontBoundsTable.Add(std::move(bounds));
        }
    }
    KerningCount = body.Word();
    // Each kerning record takes two codes plus an SI16: 4 bytes with narrow codes, 6 with wide.
    body.CheckCount(KerningCount, FontFlagsWideCodes ? 6 : 4, "kerning records");
    for (int i = 0; i < KerningCount; ++i) {
        auto record = std::make_unique<TSWFKerningRecord>();
        record->FontKerningCode1 = FontFlagsWideCodes ? body.Word() : body.Byte();
        record->FontKerningCode2 = FontFlagsWideCodes ? body.Word() : body.Byte();
        record->FontKerningAdjustment = int16_t(body.Word());
        GetKerningTable().Add(std::move(record));
    }
}

void TSWFDefineFont2::WriteTagBody(TBitsEngine& BE) {
    const std::string tag = TagName(*this);
    // The preconditions are one outline per code, at most 65535 glyphs, and, with layout, one
    // advance and one bounds per glyph. A failure throws before anything is written.
    const size_t count = CodeTable.size();
    if (size_t(GlyphShapeTable.Count()) != count)
        throw EWriteError(Format("%s: %d glyph outlines for %d codes", tag, GlyphShapeTable.Count(), int(count)));
    if (count > 0xFFFF) throw EWriteError(Format("%s: %d glyphs are more than a font holds", tag, int(count)));
    // A layout flag on an empty font is dropped, so an empty font writes neither layout fields nor
    // a kerning table.
    const bool hasLayout = FontFlagsHasLayout && count > 0;
    if (hasLayout && (FontAdvanceTable.size() != count || size_t(FontBoundsTable.Count()) != count))
        throw EWriteError(Format("%s: %d advances and %d bounds for %d glyphs", tag, int(FontAdvanceTable.size()),
                                 FontBoundsTable.Count(), int(count)));

    // The glyphs go first into a buffer: their length decides the offset width.
    TMemoryStream glyphs;
    TBitsEngine glyphEngine(glyphs);
    std::vector<int64_t> starts;
    for (TSWFGlyphShape* glyph : GlyphShapeTable) {
        starts.push_back(glyphs.Position());
        // Fixes the first style change to select fill style 1 before the glyph is written,
        // changing the stored glyph.
        SelectGlyphFill(*glyph);
        WriteGlyph(glyphEngine, *glyph);
    }
    // The offset width is kept from the file when the font was read; otherwise offsets are wide
    // for more than 128 glyphs. A narrow table that cannot reach the glyph data forces wide
    // offsets: 100 glyphs give a 202-byte table, and with 65400 bytes of glyphs the total of 65602
    // exceeds 0xFFFF. The result is stored back in FontFlagsWideOffsets.
    bool wide = OffsetWidthFromFile_ ? FontFlagsWideOffsets : count > 128;
    if (2 * (int64_t(count) + 1) + glyphs.Size() > 0xFFFF) wide = true;
    FontFlagsWideOffsets = wide;

    BE.WriteWord(FontID);
    BE.WriteFlag(hasLayout);
    BE.WriteFlag(FontFlagsShiftJIS);
    BE.WriteFlag(FontFlagsSmallText);
    // An empty font always gets the ANSI flag.
    BE.WriteFlag(FontFlagsANSI || count == 0);
    BE.WriteFlag(wide);
    BE.WriteFlag(FontFlagsWideCodes);
    BE.WriteFlag(FontFlagsItalic);
    BE.WriteFlag(FontFlagsBold);
    BE.WriteByte(LanguageCode);
    WriteLengthPrefixedName(BE, FontName, tag);
    BE.WriteWord(uint16_t(count));

    // Offsets from the table's start: one per glyph, then CodeTableOffset.
    const int64_t tableSize = (int64_t(count) + 1) * (wide ? 4 : 2);
    // Appending the buffer size produces the CodeTableOffset entry, because the codes follow the
    // glyphs directly. Two glyphs of 10 and 12 bytes with narrow offsets give a tableSize of 6 and
    // offsets 6, 16 and 28.
    starts.push_back(glyphs.Size());
    for (int64_t start : starts) {
        if (wide)
            BE.WriteDWord(uint32_t(tableSize + start));
        else
            BE.WriteWord(uint16_t(tableSize + start));
    }
    BE.WriteChars(glyphs.Memory(), int32_t(glyphs.Size()));
    for (uint16_t code : CodeTable) WriteCode(BE, code, FontFlagsWideCodes, tag);

    if (!hasLayout) return;
    BE.WriteWord(FontAscent);
    BE.WriteWord(FontDescent);
    // Leading is signed and is written as its 16 bits.
    BE.WriteWord(uint16_t(FontLeading));
    for (int32_t advance : FontAdvanceTable) WriteSI16(BE, advance, "advance", tag);
    for (const TSWFRect* bounds : FontBoundsTable) BE.WriteTRect(bounds->GetRect());
    // GetKerningTable creates an empty table when none exists, so a font with layout always writes
    // a kerning count, which is 0 when there are no records.
    const TObjectList<TSWFKerningRecord>& kerning = GetKerningTable();
    if (kerning.Count() > 0xFFFF) throw EWriteError(Format("%s: too many kerning records", tag));
    BE.WriteWord(uint16_t(kerning.Count()));
    for (const TSWFKerningRecord* record : kerning) {
        WriteCode(BE, record->FontKerningCode1, FontFlagsWideCodes, tag);
        WriteCode(BE, record->FontKerningCode2, FontFlagsWideCodes, tag);
        WriteSI16(BE, record->FontKerningAdjustment, "kerning adjustment", tag);
    }
}

void TSWFDefineFont2::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // The ID is optional here and falls back to the FontID the object already has.
    FontID = uint16_t(ReadXMLAttr(Node, "ID", FontID).AsInteger());
    FontName = RequiredXMLAttr(Node, "Name").AsString();
    LanguageCode = uint8_t(RequiredXMLAttr(Node, "LanguageCode").AsInteger());
    ReadFontFlagsXML(Node, *this);
    // Layout is keyed on Ascent alone. Once Ascent is present, Descent and Leading are required.
    if (Node.HasAttribute("Ascent")) {
        FontAscent = uint16_t(RequiredXMLAttr(Node, "Ascent").AsInteger());
        FontDescent = uint16_t(RequiredXMLAttr(Node, "Descent").AsInteger());
        FontLeading = int16_t(RequiredXMLAttr(Node, "Leading").AsInteger());
        FontFlagsHasLayout = true;
    }
    // After the attributes: a glyph with an advance needs to know whether the font has layout,
    // and a raw glyph file replaces every field.
    ReadGlyphPartXML(Node, Settings);
}

void TSWFDefineFont2::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // The glyph part is written first for the same reason as in DefineFont: the external XML file
    // then holds the glyphs without these attributes.
    WriteGlyphPartXML(Node, Settings);
    Node.SetAttribute("ID", FontID);
    Node.SetAttribute("Name", FontName);
    WriteFontFlagsXML(Node, *this);
    Node.SetAttribute("LanguageCode", LanguageCode);
    // Ascent, Descent and Leading are written only with layout, matching ReadFromXML, which turns
    // layout on when Ascent is present.
    if (FontFlagsHasLayout) {
        Node.SetAttribute("Ascent", FontAscent);
        Node.SetAttribute("Descent", FontDescent);
        Node.SetAttribute("Leading", FontLeading);
    }
}

void TSWFDefineFont2::WriteGlyphsXML(IXMLNode Node) {
    // The loop walks the codes rather than the outlines. Advances go out in unsigned form, so -20
    // is written as 65516; WriteSI16 and the int16 cast on reading both accept that.
    for (size_t i = 0; i < CodeTable.size(); ++i) {
        IXMLNode child = Node.AddChild("Glyph");
        child.SetAttribute("Num", int(i));
        child.SetAttribute("Code", CodeTable[i]);
        WriteGlyphRecordsXML(child, GlyphShapeTable, int(i));
        if (!FontFlagsHasLayout) continue;
        if (i < FontAdvanceTable.size()) child.SetAttribute("Advance", uint16_t(FontAdvanceTable[i]));
        if (int(i) < FontBoundsTable.Count()) WriteXMLRect(child, FontBoundsTable[int(i)]->GetRect());
    }
    // Kerning elements follow the glyphs. On reading they are told apart by their element name.
    if (const auto* kerning = FontKerningTable()) {
        for (const TSWFKerningRecord* record : *kerning) {
            IXMLNode child = Node.AddChild("Kerning");
            child.SetAttribute("KerningCode1", record->FontKerningCode1);
            child.SetAttribute("KerningCode2", record->FontKerningCode2);
            child.SetAttribute("KerningAdjustment", record->FontKerningAdjustment);
        }
    }
}

void TSWFDefineFont2::ReadGlyphsXML(const IXMLNode& Node) {
    for (const IXMLNode& child : XMLChildElements(Node)) {
        // The name match ignores case. Every child not named Kerning is a glyph, and its Code
        // attribute is required.
        if (SameText(child.NodeName(), "Kerning")) {
            auto record = std::make_unique<TSWFKerningRecord>();
            record->FontKerningCode1 = uint16_t(RequiredXMLAttr(child, "KerningCode1").AsInteger());
            record->FontKerningCode2 = uint16_t(RequiredXMLAttr(child, "KerningCode2").AsInteger());
            record->FontKerningAdjustment = RequiredXMLAttr(child, "KerningAdjustment").AsInteger();
            GetKerningTable().Add(std::move(record));
            continue;
        }
        const uint16_t code = uint16_t(RequiredXMLAttr(child, "Code").AsInteger());
        // Wide codes are turned on by any code above 255, and always for tag 75. Nothing here
        // clears the flag, so a true value set earlier stays true.
        if (code > 255 || TagID == 75) FontFlagsWideCodes = true;
        CodeTable.push_back(code);
        auto glyph = std::make_unique<TSWFGlyphShape>();
        ReadShapeRecordsXML(child, *glyph, false);
        GlyphShapeTable.Add(std::move(glyph));
        // Once one glyph has an Advance, layout is on for all later glyphs. Each of them then
        // requires an Advance and contributes a bounds rectangle read from its element.
        if (FontFlagsHasLayout || child.HasAttribute("Advance")) {
            FontFlagsHasLayout = true;
            // Written as the unsigned form of the SI16; read back with its sign.
            FontAdvanceTable.push_back(int16_t(RequiredXMLAttr(child, "Advance").AsInteger()));
            auto bounds = std::make_unique<TSWFRect>();
            bounds->SetRect(ReadXMLRect(child));
            FontBoundsTable.Add(std::move(bounds));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DefineFontInfo: FontID, name length and bytes, flags, codes (UI8, or UI16 with WideCodes).
// DefineFontInfo2 puts LanguageCode after the flags and always has wide codes.

void TSWFDefineFontInfo::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineFontInfo>(Source);
    FontID = source.FontID;
    SWFVersion = source.SWFVersion;
    FontName = source.FontName;
    FontFlagsSmallText = source.FontFlagsSmallText;
    FontFlagsShiftJIS = source.FontFlagsShiftJIS;
    FontFlagsANSI = source.FontFlagsANSI;
    FontFlagsItalic = source.FontFlagsItalic;
    FontFlagsBold = source.FontFlagsBold;
    FontFlagsWideCodes = source.FontFlagsWideCodes;
    CodeTable.insert(CodeTable.end(), source.CodeTable.begin(), source.CodeTable.end());
}

// Shared by both info tags. LanguageCode is null for DefineFontInfo and points to the field for
// DefineFontInfo2. In both tags the flag byte has SmallText at 0x20 down to WideCodes at 0x01.
void TSWFDefineFontInfo::ReadBody(TBitsEngine& BE, uint8_t* LanguageCode) {
    TSWFBodyReader body(BE, BodySize, TagName(*this));
    FontID = body.Word();
    FontName = body.Chars(body.Byte());
    const uint8_t flags = body.Byte();
    FontFlagsSmallText = (flags & 0x20) != 0;
    FontFlagsShiftJIS = (flags & 0x10) != 0;
    FontFlagsANSI = (flags & 0x08) != 0;
    FontFlagsItalic = (flags & 0x04) != 0;
    FontFlagsBold = (flags & 0x02) != 0;
    FontFlagsWideCodes = (flags & 0x01) != 0;
    // DefineFontInfo2 has a language code and always wide codes.
    const bool wideCodes = LanguageCode != nullptr || FontFlagsWideCodes;
    if (LanguageCode) *LanguageCode = body.Byte();
    // The body does not say how many codes it holds. The font it describes does, when that is
    // the DefineFont read last; any other font's count would misread the table.
    const int64_t codeSize = wideCodes ? 2 : 1;
    int64_t count;
    if (LastDefineFont.Known && LastDefineFont.FontID == FontID) {
        count = LastDefineFont.GlyphCount;
        body.CheckCount(count, codeSize, "codes");
    } else {
        // Without a known glyph count, all remaining bytes are taken as codes. For example, 7
        // bytes with wide codes give 3 codes and leave 1 byte unread.
        count = body.BytesLeft() / codeSize;
    }
    for (int64_t i = 0; i < count; ++i) CodeTable.push_back(wideCodes ? body.Word() : body.Byte());
}

void TSWFDefineFontInfo::WriteBody(TBitsEngine& BE, bool HasLanguageCode, uint8_t LanguageCode) {
    const std::string tag = TagName(*this);
    const bool wideCodes = HasLanguageCode || FontFlagsWideCodes;
    BE.WriteWord(FontID);
    WriteLengthPrefixedName(BE, FontName, tag);
    // Two zero bits come first and the six flags follow, in the order ReadBody expects.
    BE.WriteBits(0, 2);
    BE.WriteFlag(FontFlagsSmallText);
    BE.WriteFlag(FontFlagsShiftJIS);
    BE.WriteFlag(FontFlagsANSI);
    BE.WriteFlag(FontFlagsItalic);
    BE.WriteFlag(FontFlagsBold);
    // The wide flag is written as computed, so DefineFontInfo2 always sets it even when
    // FontFlagsWideCodes is false.
    BE.WriteFlag(wideCodes);
    if (HasLanguageCode) BE.WriteByte(LanguageCode);
    for (uint16_t code : CodeTable) WriteCode(BE, code, wideCodes, tag);
}

void TSWFDefineFontInfo::ReadFromStream(TBitsEngine& BE) {
    ReadBody(BE, nullptr);
}

void TSWFDefineFontInfo::WriteTagBody(TBitsEngine& BE) {
    WriteBody(BE, false, 0);
}

void TSWFDefineFontInfo::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    FontID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    FontName = RequiredXMLAttr(Node, "Name").AsString();
    // WideCodes is required here. Children without a Code attribute are skipped.
    FontFlagsWideCodes = RequiredXMLAttr(Node, "WideCodes").AsBool();
    ReadFontFlagsXML(Node, *this);
    for (const IXMLNode& child : XMLChildElements(Node))
        if (child.HasAttribute("Code")) CodeTable.push_back(uint16_t(child.Attributes("Code").AsInteger()));
}

void TSWFDefineFontInfo::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", FontID);
    Node.SetAttribute("Name", FontName);
    // Only flags that are set are written. A missing flag reads back false, apart from ANSI.
    if (FontFlagsSmallText) Node.SetAttribute("SmallText", true);
    if (FontFlagsShiftJIS) Node.SetAttribute("ShiftJIS", true);
    // Always written: a missing ANSI reads as true.
    Node.SetAttribute("ANSI", FontFlagsANSI);
    if (FontFlagsItalic) Node.SetAttribute("Italic", true);
    if (FontFlagsBold) Node.SetAttribute("Bold", true);
    Node.SetAttribute("WideCodes", FontFlagsWideCodes);
    for (size_t i = 0; i < CodeTable.size(); ++i) {
        IXMLNode child = Node.AddChild("Glyph");
        child.SetAttribute("Num", int(i));
        // Narrow codes are written as their low byte, so 0x141 is written as 0x41.
        child.SetAttribute("Code", FontFlagsWideCodes ? CodeTable[i] : uint16_t(CodeTable[i] & 0xFF));
    }
}

void TSWFDefineFontInfo2::Assign(const TBasedSWFObject& Source) {
    TSWFDefineFontInfo::Assign(Source);
    // Only LanguageCode is added to what the DefineFontInfo copy already took.
    LanguageCode = AssignSource<TSWFDefineFontInfo2>(Source).LanguageCode;
}

void TSWFDefineFontInfo2::ReadFromStream(TBitsEngine& BE) {
    ReadBody(BE, &LanguageCode);
}

void TSWFDefineFontInfo2::WriteTagBody(TBitsEngine& BE) {
    WriteBody(BE, true, LanguageCode);
}

void TSWFDefineFontInfo2::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    FontID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    FontName = RequiredXMLAttr(Node, "Name").AsString();
    // Wide codes are forced on regardless of any WideCodes attribute. Unlike DefineFontInfo, every
    // child must carry a Code.
    FontFlagsWideCodes = true;
    LanguageCode = uint8_t(RequiredXMLAttr(Node, "LanguageCode").AsInteger());
    ReadFontFlagsXML(Node, *this);
    for (const IXMLNode& child : XMLChildElements(Node))
        CodeTable.push_back(uint16_t(RequiredXMLAttr(child, "Code").AsInteger()));
}

void TSWFDefineFontInfo2::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", FontID);
    Node.SetAttribute("Name", FontName);
    WriteFontFlagsXML(Node, *this);
    // WideCodes is written as true always; ReadFromXML does not read it back.
    Node.SetAttribute("WideCodes", true);
    Node.SetAttribute("LanguageCode", LanguageCode);
    for (size_t i = 0; i < CodeTable.size(); ++i) {
        IXMLNode child = Node.AddChild("Glyph");
        child.SetAttribute("Num", int(i));
        child.SetAttribute("Code", CodeTable[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// DefineFontAlignZones: FontID, CSMTableHint in the top two bits of a byte, then ZONERECORDs to the
// end of the body: NumZoneData, per zone AlignmentCoordinate and Range, the mask byte (Y 0x02,
// X 0x01)

TSWFZoneData* TSWFZoneRecord::AddZoneData() {
    // The record list owns the new entry. The returned pointer stays valid while the record holds
    // that entry.
    auto data = std::make_unique<TSWFZoneData>();
    TSWFZoneData* result = data.get();
    Add(std::move(data));
    return result;
}

TSWFZoneRecord* TSWFZoneTable::AddZoneRecord() {
    auto record = std::make_unique<TSWFZoneRecord>();
    TSWFZoneRecord* result = record.get();
    Add(std::move(record));
    return result;
}

void TSWFDefineFontAlignZones::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineFontAlignZones>(Source);
    CSMTableHint = source.CSMTableHint;
    FontID = source.FontID;
    for (const TSWFZoneRecord* record : source.ZoneTable) {
        TSWFZoneRecord* copy = ZoneTable.AddZoneRecord();
        copy->NumZoneData = record->NumZoneData;
        copy->ZoneMaskX = record->ZoneMaskX;
        copy->ZoneMaskY = record->ZoneMaskY;
        // Each zone data entry is copied by value into a new entry owned by the copy.
        for (const TSWFZoneData* data : *record) *copy->AddZoneData() = *data;
    }
}

void TSWFDefineFontAlignZones::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagName(*this));
    FontID = body.Word();
    // The hint is kept from the top two bits; the low six bits of that byte are discarded.
    CSMTableHint = body.Byte() >> 6;
    // The body stores no record count, so records are read until the body ends. Each record is a
    // count byte, 4 bytes per zone and a mask byte.
    while (!body.AtEnd()) {
        TSWFZoneRecord* record = ZoneTable.AddZoneRecord();
        record->NumZoneData = body.Byte();
        body.CheckCount(record->NumZoneData, 4, "zone data");
        for (int i = 0; i < record->NumZoneData; ++i) {
            TSWFZoneData* data = record->AddZoneData();
            data->AlignmentCoordinate = body.Word();
            data->Range = body.Word();
        }
        const uint8_t mask = body.Byte();
        record->ZoneMaskY = (mask & 0x02) != 0;
        record->ZoneMaskX = (mask & 0x01) != 0;
    }
}

void TSWFDefineFontAlignZones::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(FontID);
    BE.WriteByte(uint8_t(CSMTableHint << 6));
    for (TSWFZoneRecord* record : ZoneTable) {
        // The count byte is the number of zone data that follow, whatever was stored before.
        if (record->Count() > 255)
            throw EWriteError(Format("%s: %d zone data in one zone record", TagName(*this), record->Count()));
        // A count above 255 would not fit its byte and throws. Otherwise the stored count is
        // replaced by the actual number of entries.
        record->NumZoneData = uint8_t(record->Count());
        BE.WriteByte(record->NumZoneData);
        for (const TSWFZoneData* data : *record) {
            BE.WriteWord(data->AlignmentCoordinate);
            BE.WriteWord(data->Range);
        }
        // Six zero bits, then Y and X, give the mask bits 0x02 and 0x01 that ReadFromStream tests.
        BE.WriteBits(0, 6);
        BE.WriteFlag(record->ZoneMaskY);
        BE.WriteFlag(record->ZoneMaskX);
    }
}

void TSWFDefineFontAlignZones::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    FontID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    // WriteTagBody shifts the hint left by 6 into one byte, so only values 0 to 3 survive. For
    // example, 5 becomes 64 after the cast and reads back as 1.
    CSMTableHint = uint8_t(RequiredXMLAttr(Node, "CSMTableHint").AsInteger());
    for (const IXMLNode& child : XMLChildElements(Node)) {
        TSWFZoneRecord* record = ZoneTable.AddZoneRecord();
        record->ZoneMaskX = RequiredXMLAttr(child, "MaskX").AsBool();
        record->ZoneMaskY = RequiredXMLAttr(child, "MaskY").AsBool();
        // Zones are numbered from 1 as Align1/Range1, Align2/Range2 and so on. Reading stops at
        // the first missing AlignN, and each AlignN present requires its RangeN.
        for (int n = 1; child.HasAttribute("Align" + IntToStr(n)); ++n) {
            TSWFZoneData* data = record->AddZoneData();
            data->AlignmentCoordinate = uint16_t(child.Attributes("Align" + IntToStr(n)).AsInteger());
            data->Range = uint16_t(RequiredXMLAttr(child, "Range" + IntToStr(n)).AsInteger());
        }
        record->NumZoneData = uint8_t(record->Count());
    }
}

void TSWFDefineFontAlignZones::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", FontID);
    Node.SetAttribute("CSMTableHint", CSMTableHint);
    for (const TSWFZoneRecord* record : ZoneTable) {
        IXMLNode child = Node.AddChild("ZoneRecord");
        child.SetAttribute("MaskX", record->ZoneMaskX);
        child.SetAttribute("MaskY", record->ZoneMaskY);
        for (int i = 0; i < record->Count(); ++i) {
            // Numbering from 1 matches the loop in ReadFromXML.
            child.SetAttribute("Align" + IntToStr(i + 1), record->GetZoneData(i)->AlignmentCoordinate);
            child.SetAttribute("Range" + IntToStr(i + 1), record->GetZoneData(i)->Range);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// DefineFontName: FontID, FontName and FontCopyright zero-terminated

void TSWFDefineFontName::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineFontName>(Source);
    FontID = source.FontID;
    FontName = source.FontName;
    FontCopyright = source.FontCopyright;
}

void TSWFDefineFontName::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagName(*this));
    FontID = body.Word();
    // Both strings are read as zero-terminated strings, one after the other.
    FontName = body.String();
    FontCopyright = body.String();
}

void TSWFDefineFontName::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(FontID);
    BE.WriteString(FontName, true);
    BE.WriteString(FontCopyright, true);
}

void TSWFDefineFontName::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    FontID = uint16_t(RequiredXMLAttr(Node, "FontID").AsInteger());
    FontName = RequiredXMLAttr(Node, "Font").AsString();
    FontCopyright = RequiredXMLAttr(Node, "Copyright").AsString();
}

void TSWFDefineFontName::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("FontID", FontID);
    Node.SetAttribute("Font", FontName);
    Node.SetAttribute("Copyright", FontCopyright);
}
