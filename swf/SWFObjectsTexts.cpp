/*
 * Converts text tags between binary and XML form: static text with its text records and glyph
 * entries, editable text fields, and CSM text settings. A static text tag owns its records and
 * copies its HasAlpha into each record before any read or write. Records are written with the
 * tag's GlyphBits and AdvanceBits, which reading from XML recomputes from the glyphs. Optional
 * parts follow presence flags that the setters and the colour getters turn on, so giving a value
 * is what makes it written. Writing checks that glyph counts, bit widths and 16-bit offsets fit,
 * and throws EWriteError when they do not.
 */
#include "swf/SWFObjectsTexts.h"

#include <algorithm>
#include <span>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFStrings.h"
#include "swf/SWFXMLTools.h"

namespace {

// Index in this array is the Align byte of an edit text layout, 0 to 3.
const char* const AlignNames[] = {"Left", "Right", "Center", "Justify"};

// An absent attribute reads as false.
bool OptionalFlag(const IXMLNode& Node, const std::string& Name) {
    return ReadXMLAttr(Node, Name, false).AsBool();
}

// Only true flags are written, so an absent attribute reads back as false through OptionalFlag.
void SetFlagAttr(IXMLNode Node, const std::string& Name, bool Flag) {
    if (Flag) Node.SetAttribute(Name, true);
}

// True when Value needs no more than Bits bits. Example: 5 fits 3 bits (5 >> 3 is 0) but 8 does
// not. 32 or more bits accepts any value, and this also keeps the shift below 32.
bool FitsUnsigned(uint32_t Value, uint8_t Bits) {
    return Bits >= 32 || (Value >> Bits) == 0;
}

// The range for Bits signed bits is -2^(Bits-1) to 2^(Bits-1)-1; for 4 bits that is -8 to 7. Zero
// bits hold only 0, and the limit is computed in 64 bits.
bool FitsSigned(int32_t Value, uint8_t Bits) {
    if (Bits == 0) return Value == 0;
    if (Bits >= 32) return true;
    const int64_t limit = int64_t(1) << (Bits - 1);
    return Value >= -limit && Value < limit;
}

// Checks the signed 16-bit range first, then writes the low 16 bits in two's complement; -1 goes
// out as 0xFFFF.
void WriteSI16(TBitsEngine& BE, int32_t Value, const char* Field) {
    if (Value < -32768 || Value > 32767)
        throw EWriteError(Format("Text record: the %s %d does not fit in 16 bits", Field, Value));
    BE.WriteWord(uint16_t(Value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text records: UB[1] 1, UB[3] 0, HasFont, HasColor, HasYOffset, HasXOffset; [FontID] [colour]
// [XOffset] [YOffset] [TextHeight]; GlyphCount; per glyph UB[GlyphBits] index, SB[AdvanceBits]
// advance; padding to the byte

void TSWFTextRecord::SetFontId(uint16_t Value) {
    // Font ID and text height are written together under one flag, so setting either one turns
    // HasFont on.
    FontID = Value;
    HasFont = true;
}

void TSWFTextRecord::SetTextHeight(uint16_t Value) {
    TextHeight = Value;
    HasFont = true;
}

void TSWFTextRecord::SetXOffset(int32_t Value) {
    XOffset = Value;
    HasXOffset = true;
}

void TSWFTextRecord::SetYOffset(int32_t Value) {
    YOffset = Value;
    HasYOffset = true;
}

// Creates the colour on first use and turns HasColor on. Even reading the colour through this
// getter makes the record write one.
TSWFRGBA& TSWFTextRecord::GetTextColor() {
    if (!TextColor_) TextColor_ = std::make_unique<TSWFRGBA>(false);
    HasColor = true;
    return *TextColor_;
}

void TSWFTextRecord::Assign(const TSWFTextRecord& Source) {
    HasFont = Source.HasFont;
    HasColor = Source.HasColor;
    HasXOffset = Source.HasXOffset;
    HasYOffset = Source.HasYOffset;
    if (Source.HasFont) {
        SetFontId(Source.FontID);
        SetTextHeight(Source.TextHeight);
    }
    // The colour is copied only when the source has one allocated. HasColor has already been
    // copied from the source either way.
    if (Source.HasColor && Source.TextColor_) GetTextColor().Assign(*Source.TextColor_);
    if (Source.HasXOffset) SetXOffset(Source.XOffset);
    if (Source.HasYOffset) SetYOffset(Source.YOffset);
    // Glyph entries are copied as new objects and appended after any the record already holds.
    for (const TSWFGlyphEntry* entry : Source.GlyphEntries) {
        auto copy = std::make_unique<TSWFGlyphEntry>();
        copy->GlyphAdvance = entry->GlyphAdvance;
        copy->GlyphIndex = entry->GlyphIndex;
        GlyphEntries.Add(std::move(copy));
    }
}

void TSWFTextRecord::WriteToStream(TBitsEngine& BE, uint8_t GlyphBits, uint8_t AdvanceBits) {
    // GlyphCount is one byte; a longer run would be cut.
    if (GlyphEntries.Count() > 255)
        throw EWriteError(Format("Text record: %d glyphs do not fit in one record", GlyphEntries.Count()));
    // Every entry is checked before any bit is written, so a failing record writes nothing.
    for (const TSWFGlyphEntry* entry : GlyphEntries) {
        if (!FitsUnsigned(entry->GlyphIndex, GlyphBits) || !FitsSigned(entry->GlyphAdvance, AdvanceBits))
            throw EWriteError(Format("Text record: the glyph %d with advance %d does not fit %d and %d bits",
                                     int(entry->GlyphIndex), entry->GlyphAdvance, int(GlyphBits),
                                     int(AdvanceBits)));
    }
    // First byte: type bit 1 and three zero reserved bits, then the flags in the order that gives
    // the reader's masks 0x08, 0x04, 0x02 and 0x01.
    BE.WriteBits(1, 1);
    BE.WriteBits(0, 3);
    BE.WriteFlag(HasFont);
    BE.WriteFlag(HasColor);
    BE.WriteFlag(HasYOffset);
    BE.WriteFlag(HasXOffset);
    // The field order differs from the flag order: font ID, colour, X, Y, then text height, which
    // is the order the reader expects.
    if (HasFont) BE.WriteWord(FontID);
    if (HasColor) {
        // HasAlpha, set by the owning tag, chooses between a four-byte RGBA colour and a
        // three-byte RGB colour.
        if (HasAlpha)
            BE.WriteRGBA(GetTextColor().GetRGBA());
        else
            BE.WriteRGB(GetTextColor().GetRGB());
    }
    if (HasXOffset) WriteSI16(BE, XOffset, "x offset");
    if (HasYOffset) WriteSI16(BE, YOffset, "y offset");
    if (HasFont) BE.WriteWord(TextHeight);
    BE.WriteByte(uint8_t(GlyphEntries.Count()));
    // Entries are bit-packed with no alignment between them. Example: with GlyphBits 5 and
    // AdvanceBits 7, each entry takes 12 bits, so three entries take 36 bits and are padded to 40.
    for (const TSWFGlyphEntry* entry : GlyphEntries) {
        BE.WriteBits(entry->GlyphIndex, GlyphBits);
        BE.WriteSignedBits(entry->GlyphAdvance, AdvanceBits);
    }
    // Pads the last partial byte, so the next record starts on a byte boundary as the reader's
    // AlignToByte expects.
    BE.FlushBits(true);
}

// Only ever widens the two widths. Calling it once per record with the same pair therefore leaves
// widths large enough for every glyph seen.
void UpdateGlyphBits(const TSWFTextRecord& Record, uint8_t& GlyphBits, uint8_t& AdvanceBits) {
    for (const TSWFGlyphEntry* entry : Record.GlyphEntries) {
        GlyphBits = std::max(GlyphBits, GetBitsCount(entry->GlyphIndex));
        AdvanceBits = std::max(AdvanceBits, GetSignedBitsCount(entry->GlyphAdvance, 1));
    }
}

// HasAlpha must be set before this call, since it decides whether Color is read with alpha.
void TSWFTextRecord::ReadFromXML(const IXMLNode& Node, uint8_t& GlyphBits, uint8_t& AdvanceBits) {
    if (Node.HasAttribute("FontID")) SetFontId(uint16_t(Node.Attributes("FontID").AsInteger()));
    if (Node.HasAttribute("Color")) {
        if (HasAlpha)
            GetTextColor().SetRGBA(ReadXMLColorRGBA(Node, "Color"));
        else
            GetTextColor().SetRGB(ReadXMLColorRGB(Node, "Color"));
    }
    if (Node.HasAttribute("X")) SetXOffset(Node.Attributes("X").AsInteger());
    if (Node.HasAttribute("Y")) SetYOffset(Node.Attributes("Y").AsInteger());
    // Height alone also turns HasFont on, so the record then writes a FontID as well.
    if (Node.HasAttribute("Height")) SetTextHeight(uint16_t(Node.Attributes("Height").AsInteger()));
    // Every child element is taken as a glyph, whatever its name. Index and Advance are both
    // required.
    for (const IXMLNode& child : XMLChildElements(Node)) {
        auto entry = std::make_unique<TSWFGlyphEntry>();
        entry->GlyphIndex = uint16_t(RequiredXMLAttr(child, "Index").AsInteger());
        entry->GlyphAdvance = RequiredXMLAttr(child, "Advance").AsInteger();
        GlyphEntries.Add(std::move(entry));
    }
    // The widths are widened after all glyphs are added. The caller starts them at 0 and passes
    // the same pair for every record.
    UpdateGlyphBits(*this, GlyphBits, AdvanceBits);
}

void TSWFTextRecord::WriteToXML(IXMLNode Node) {
    if (HasFont) Node.SetAttribute("FontID", FontID);
    if (HasColor) {
        if (HasAlpha)
            WriteXMLColorRGBA(Node, GetTextColor().GetRGBA(), 2, "Color");
        else
            WriteXMLColorRGB(Node, 2, "Color", GetTextColor().GetRGB());
    }
    if (HasXOffset) Node.SetAttribute("X", XOffset);
    if (HasYOffset) Node.SetAttribute("Y", YOffset);
    if (HasFont) Node.SetAttribute("Height", TextHeight);
    for (const TSWFGlyphEntry* entry : GlyphEntries) {
        IXMLNode child = Node.AddChild("Glyph");
        child.SetAttribute("Index", entry->GlyphIndex);
        child.SetAttribute("Advance", entry->GlyphAdvance);
    }
}

// ---------------------------------------------------------------------------------------------
// DefineText, DefineText2: CharacterID, TextBounds (RECT), TextMatrix (MATRIX), GlyphBits,
// AdvanceBits, the text records, UI8 0

void TSWFDefineText::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineText>(Source);
    CharacterID = source.CharacterID;
    AdvanceBits = source.AdvanceBits;
    GlyphBits = source.GlyphBits;
    HasAlpha = source.HasAlpha;
    TextBounds.Assign(source.TextBounds);
    TextMatrix.Assign(source.TextMatrix);
    // Records are deep-copied and appended after any records this tag already holds.
    for (const TSWFTextRecord* record : source.TextRecords) {
        auto copy = std::make_unique<TSWFTextRecord>();
        copy->Assign(*record);
        TextRecords.Add(std::move(copy));
    }
}

void TSWFDefineText::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagNameById(int16_t(TagID)));
    CharacterID = body.Word();
    TextBounds.SetRect(body.Rect());
    TextMatrix.SetRec(body.Matrix());
    GlyphBits = body.Byte();
    AdvanceBits = body.Byte();
    for (;;) {
        // The record's first byte: type and reserved bits (not tested), then the four flags.
        const uint8_t flags = body.Byte();
        // A zero byte is the end marker written by WriteTagBody; any other first byte starts a
        // record.
        if (flags == 0) break;
        auto record = std::make_unique<TSWFTextRecord>();
        // The tag's HasAlpha decides whether the colour below is one four-byte DWord or three
        // separate bytes.
        record->HasAlpha = HasAlpha;
        record->HasFont = (flags & 0x08) != 0;
        record->HasColor = (flags & 0x04) != 0;
        record->HasYOffset = (flags & 0x02) != 0;
        record->HasXOffset = (flags & 0x01) != 0;
        if (record->HasFont) record->FontID = body.Word();
        if (record->HasColor) {
            if (HasAlpha) {
                record->GetTextColor().SetRGBA(body.DWord());
            } else {
                TSWFRGBRec rgb;
                rgb.R = body.Byte();
                rgb.G = body.Byte();
                rgb.B = body.Byte();
                record->GetTextColor().SetRGB(rgb);
            }
        }
        // Offsets are signed 16-bit values: 0xFFF6 reads as -10.
        if (record->HasXOffset) record->XOffset = int16_t(body.Word());
        if (record->HasYOffset) record->YOffset = int16_t(body.Word());
        if (record->HasFont) record->TextHeight = body.Word();
        const uint8_t count = body.Byte();
        // The glyph data is checked against the rest of the body before any entry is read, with
        // the width sum taken in 64 bits. Example: 255 entries of 8 + 8 bits need 4080 bits, which
        // is 510 bytes.
        body.CheckBits(count, int64_t(GlyphBits) + AdvanceBits, "glyph entries");
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_unique<TSWFGlyphEntry>();
            entry->GlyphIndex = uint16_t(body.Bits(GlyphBits));
            entry->GlyphAdvance = body.SignedBits(AdvanceBits);
            record->GlyphEntries.Add(std::move(entry));
        }
        // Records start on a byte boundary, so the padding bits after the last glyph are skipped.
        body.AlignToByte();
        TextRecords.Add(std::move(record));
    }
}

void TSWFDefineText::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteTRect(TextBounds.GetRect());
    BE.WriteMatrix(TextMatrix.GetRec());
    // The stored widths are written as they are. A glyph that needs more bits makes its record's
    // write throw EWriteError.
    BE.WriteByte(GlyphBits);
    BE.WriteByte(AdvanceBits);
    // HasAlpha is pushed into each record before writing, so records added from outside follow the
    // tag's colour format.
    for (TSWFTextRecord* record : TextRecords) {
        record->HasAlpha = HasAlpha;
        record->WriteToStream(BE, GlyphBits, AdvanceBits);
    }
    // The end marker that the reader stops at.
    BE.WriteByte(0);
}

void TSWFDefineText::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    CharacterID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    TextBounds.SetRect(ReadXMLRect(Node));
    TextMatrix.SetRec(ReadXMLMatrix(Node, "Matrix"));
    // Both widths start at 0 and are widened by each record's glyphs, so the result fits every
    // glyph read.
    GlyphBits = 0;
    AdvanceBits = 0;
    for (const IXMLNode& child : XMLChildElements(Node)) {
        // Element names are compared without case; other elements are skipped.
        if (!SameText(child.NodeName(), "TextRecord")) continue;
        auto record = std::make_unique<TSWFTextRecord>();
        record->HasAlpha = HasAlpha;
        record->ReadFromXML(child, GlyphBits, AdvanceBits);
        TextRecords.Add(std::move(record));
    }
}

void TSWFDefineText::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", CharacterID);
    WriteXMLRect(Node, TextBounds.GetRect());
    WriteXMLMatrix(Node, TextMatrix.GetRec(), "Matrix");
    for (TSWFTextRecord* record : TextRecords) {
        record->HasAlpha = HasAlpha;
        record->WriteToXML(Node.AddChild("TextRecord"));
    }
}

// ---------------------------------------------------------------------------------------------
// DefineEditText: CharacterID, Bounds, two flag bytes, [FontID] [FontClass] [FontHeight]
// [TextColor RGBA] [MaxLength] [layout: Align, LeftMargin, RightMargin, Indent, Leading],
// VariableName, [InitialText]

TSWFRGBA& TSWFDefineEditText::GetTextColor() {
    // Reading the colour through this getter also turns HasTextColor on.
    if (!TextColor_) TextColor_ = std::make_unique<TSWFRGBA>(false);
    HasTextColor = true;
    return *TextColor_;
}

uint8_t TSWFDefineEditText::MinVersion() {
    // Example: AutoSize without a font class needs version 6; a font class needs 9 whatever else
    // is set; otherwise 4.
    if (HasFontClass) return 9;
    return AutoSize ? 6 : 4;
}

void TSWFDefineEditText::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineEditText>(Source);
    CharacterID = source.CharacterID;
    Bounds.Assign(source.Bounds);
    HasText = source.HasText;
    WordWrap = source.WordWrap;
    Multiline = source.Multiline;
    Password = source.Password;
    ReadOnly = source.ReadOnly;
    HasTextColor = source.HasTextColor;
    HasMaxLength = source.HasMaxLength;
    HasFont = source.HasFont;
    HasFontClass = source.HasFontClass;
    AutoSize = source.AutoSize;
    HasLayout = source.HasLayout;
    NoSelect = source.NoSelect;
    Border = source.Border;
    HTML = source.HTML;
    UseOutlines = source.UseOutlines;
    // Optional fields are copied only when their flag is set. Fields of a turned-off group keep
    // this object's own values.
    if (HasFont) {
        FontID = source.FontID;
        FontHeight = source.FontHeight;
    }
    if (HasFontClass) FontClass = source.FontClass;
    if (HasTextColor && source.TextColor_) GetTextColor().Assign(*source.TextColor_);
    if (HasMaxLength) MaxLength = source.MaxLength;
    if (HasLayout) {
        Align = source.Align;
        LeftMargin = source.LeftMargin;
        RightMargin = source.RightMargin;
        Indent = source.Indent;
        Leading = source.Leading;
    }
    VariableName = source.VariableName;
    if (HasText) InitialText = source.InitialText;
}

void TSWFDefineEditText::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagNameById(int16_t(TagID)));
    CharacterID = body.Word();
    Bounds.SetRect(body.Rect());
    // First flag byte, from the high bit down: HasText at 0x80 through HasFont at 0x01.
    const uint8_t flags1 = body.Byte();
    HasText = (flags1 & 0x80) != 0;
    WordWrap = (flags1 & 0x40) != 0;
    Multiline = (flags1 & 0x20) != 0;
    Password = (flags1 & 0x10) != 0;
    ReadOnly = (flags1 & 0x08) != 0;
    HasTextColor = (flags1 & 0x04) != 0;
    HasMaxLength = (flags1 & 0x02) != 0;
    HasFont = (flags1 & 0x01) != 0;
    // The font-class bit exists from SWF 9 on; bit 0x04 (was static) is not kept.
    const uint8_t flags2 = body.Byte();
    // SWFVersion must be set before reading. Below 9 the bit is ignored and no font class string
    // is read.
    HasFontClass = (flags2 & 0x80) != 0 && SWFVersion >= 9;
    AutoSize = (flags2 & 0x40) != 0;
    HasLayout = (flags2 & 0x20) != 0;
    NoSelect = (flags2 & 0x10) != 0;
    Border = (flags2 & 0x08) != 0;
    HTML = (flags2 & 0x02) != 0;
    UseOutlines = (flags2 & 0x01) != 0;
    // Font ID and font height are separated by the font class string, matching the write order.
    if (HasFont) FontID = body.Word();
    if (HasFontClass) FontClass = body.String();
    if (HasFont) FontHeight = body.Word();
    // Here the text colour is always four-byte RGBA, unlike in text records.
    if (HasTextColor) GetTextColor().SetRGBA(body.DWord());
    if (HasMaxLength) MaxLength = body.Word();
    if (HasLayout) {
        Align = body.Byte();
        LeftMargin = body.Word();
        RightMargin = body.Word();
        Indent = body.Word();
        Leading = body.Word();
    }
    // Strings as they stand: UTF-8 from SWF 6 on is the system code page.
    VariableName = body.String();
    if (HasText) InitialText = body.String();
}

void TSWFDefineEditText::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteTRect(Bounds.GetRect());
    // The flags go out as 16 single bits, high bit first, in the order the reader tests them.
    BE.WriteFlag(HasText);
    BE.WriteFlag(WordWrap);
    BE.WriteFlag(Multiline);
    BE.WriteFlag(Password);
    BE.WriteFlag(ReadOnly);
    BE.WriteFlag(HasTextColor);
    BE.WriteFlag(HasMaxLength);
    BE.WriteFlag(HasFont);
    // HasFontClass is recomputed from the version and the string. An empty class name or a version
    // below 9 drops the font class.
    HasFontClass = SWFVersion >= 9 && !FontClass.empty();
    BE.WriteFlag(HasFontClass);
    BE.WriteFlag(AutoSize);
    BE.WriteFlag(HasLayout);
    BE.WriteFlag(NoSelect);
    BE.WriteFlag(Border);
    // The bit the reader does not keep is always written as 0.
    BE.WriteFlag(false);
    BE.WriteFlag(HTML);
    BE.WriteFlag(UseOutlines);
    if (HasFont) BE.WriteWord(FontID);
    if (HasFontClass) BE.WriteString(FontClass, true);
    if (HasFont) BE.WriteWord(FontHeight);
    if (HasTextColor) BE.WriteRGBA(GetTextColor().GetRGBA());
    if (HasMaxLength) BE.WriteWord(MaxLength);
    if (HasLayout) {
        BE.WriteByte(Align);
        BE.WriteWord(LeftMargin);
        BE.WriteWord(RightMargin);
        BE.WriteWord(Indent);
        BE.WriteWord(Leading);
    }
    BE.WriteString(VariableName, true, SWFVersion >= 6);
    if (HasText) {
        // A wide text is encoded to UTF-8 here, once; an 8-bit text is already in the system
        // code page, which is UTF-8 (HTML text is written in that code page as well).
        if (!WideInitialText.empty())
            BE.WriteString(UTF8Encode(WideInitialText), true);
        else
            BE.WriteString(InitialText, true, SWFVersion >= 6 && !HTML);
    }
}

void TSWFDefineEditText::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    CharacterID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    Bounds.SetRect(ReadXMLRect(Node));
    // AutoSize and UseOutlines are required; every other flag defaults to false when absent.
    AutoSize = RequiredXMLAttr(Node, "AutoSize").AsBool();
    UseOutlines = RequiredXMLAttr(Node, "UseOutlines").AsBool();
    FontClass = ReadXMLAttr(Node, "ClassName", "").AsString();
    HasFontClass = !FontClass.empty();
    WordWrap = OptionalFlag(Node, "WordWrap");
    Multiline = OptionalFlag(Node, "Multiline");
    Password = OptionalFlag(Node, "Password");
    ReadOnly = OptionalFlag(Node, "ReadOnly");
    NoSelect = OptionalFlag(Node, "NoSelect");
    Border = OptionalFlag(Node, "Border");
    HTML = OptionalFlag(Node, "HTML");
    if (Node.HasAttribute("FontID")) {
        FontID = uint16_t(Node.Attributes("FontID").AsInteger());
        // A FontID makes Height required.
        FontHeight = uint16_t(RequiredXMLAttr(Node, "Height").AsInteger());
        HasFont = true;
    }
    // A Color attribute turns HasTextColor on through GetTextColor.
    if (Node.HasAttribute("Color")) GetTextColor().SetRGBA(ReadXMLColorRGBA(Node, "Color"));
    if (Node.HasAttribute("MaxLength")) {
        MaxLength = uint16_t(Node.Attributes("MaxLength").AsInteger());
        HasMaxLength = true;
    }
    if (Node.HasAttribute("Variable")) VariableName = Node.Attributes("Variable").AsString();
    const IXMLNodeList children = Node.ChildNodes();
    if (const IXMLNode layout = children.FindNode("Layout")) {
        // Example: Align "Center" gives 2. A missing or unmatched name gives 255, which WriteToXML
        // writes back as the number 255.
        const int32_t index = TextIndexInPCharArray(ReadXMLAttr(layout, "Align", "").AsString(), AlignNames);
        Align = index < 0 ? 255 : uint8_t(index);
        LeftMargin = uint16_t(RequiredXMLAttr(layout, "LeftMargin").AsInteger());
        RightMargin = uint16_t(RequiredXMLAttr(layout, "RightMargin").AsInteger());
        Indent = uint16_t(RequiredXMLAttr(layout, "Indent").AsInteger());
        Leading = uint16_t(RequiredXMLAttr(layout, "Leading").AsInteger());
        HasLayout = true;
    }
    if (const IXMLNode value = children.FindNode("Value")) {
        const IXMLNodeList parts = value.ChildNodes();
        // A single non-empty CDATA section is taken as it stands.
        if (parts.Count() == 1 && parts[0].NodeType() == TNodeType::ntCData && !parts[0].Text().empty())
            InitialText = parts[0].Text();
        else
            // Its text and CDATA parts joined: a text holding "]]>" is written as several sections.
            InitialText = value.Text();
    }
    // HasText follows the text itself: an empty Value, or no Value at all, leaves it false.
    HasText = !InitialText.empty();
}

void TSWFDefineEditText::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", CharacterID);
    WriteXMLRect(Node, Bounds.GetRect());
    Node.SetAttribute("AutoSize", AutoSize);
    if (HasFontClass && !FontClass.empty()) Node.SetAttribute("ClassName", FontClass);
    SetFlagAttr(Node, "WordWrap", WordWrap);
    SetFlagAttr(Node, "Multiline", Multiline);
    SetFlagAttr(Node, "Password", Password);
    SetFlagAttr(Node, "ReadOnly", ReadOnly);
    SetFlagAttr(Node, "NoSelect", NoSelect);
    SetFlagAttr(Node, "Border", Border);
    SetFlagAttr(Node, "HTML", HTML);
    Node.SetAttribute("UseOutlines", UseOutlines);
    if (HasFont) {
        Node.SetAttribute("FontID", FontID);
        Node.SetAttribute("Height", FontHeight);
    }
    if (HasTextColor) WriteXMLColorRGBA(Node, GetTextColor().GetRGBA(), 2, "Color");
    if (HasMaxLength) Node.SetAttribute("MaxLength", MaxLength);
    if (!VariableName.empty()) Node.SetAttribute("Variable", VariableName);
    if (HasLayout) {
        IXMLNode layout = Node.AddChild("Layout");
        // Values beyond the four names have no name; their number is written instead.
        layout.SetAttribute("Align", Align < std::size(AlignNames) ? std::string(AlignNames[Align]) : IntToStr(Align));
        layout.SetAttribute("LeftMargin", LeftMargin);
        layout.SetAttribute("RightMargin", RightMargin);
        layout.SetAttribute("Indent", Indent);
        layout.SetAttribute("Leading", Leading);
    }
    // A Value child is added when either text is non-empty. Its content is filled only when
    // HasText is set, and a wide text then takes precedence and is encoded to UTF-8.
    if (!WideInitialText.empty() || !InitialText.empty()) {
        std::string text;
        if (HasText) text = WideInitialText.empty() ? InitialText : UTF8Encode(WideInitialText);
        Node.AddChild("Value").AddCDATA(text);
    }
}

// ---------------------------------------------------------------------------------------------
// CSMTextSettings: TextID, UseFlashType UB[2] GridFit UB[3] UB[3] 0, Thickness, Sharpness, UI8 0

void TSWFCSMTextSettings::Assign(const TBasedSWFObject& Source) {
    const auto& source = AssignSource<TSWFCSMTextSettings>(Source);
    TextID = source.TextID;
    UseFlashType = source.UseFlashType;
    GridFit = source.GridFit;
    Thickness = source.Thickness;
    Sharpness = source.Sharpness;
}

void TSWFCSMTextSettings::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader body(BE, BodySize, TagNameById(int16_t(TagID)));
    TextID = body.Word();
    // One byte packs UseFlashType in its top two bits and GridFit below them. Example: 0x48 gives
    // UseFlashType 1 and GridFit 1.
    const uint8_t bits = body.Byte();
    UseFlashType = bits >> 6;
    GridFit = (bits >> 3) & 3;
    Thickness = body.Single();
    Sharpness = body.Single();
    // The trailing reserved byte is read and dropped.
    body.Byte();
}

void TSWFCSMTextSettings::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(TextID);
    // Two, three and three bits make up the packed byte that the reader splits.
    BE.WriteBits(UseFlashType, 2);
    BE.WriteBits(GridFit, 3);
    BE.WriteBits(0, 3);
    BE.WriteSingle(Thickness);
    BE.WriteSingle(Sharpness);
    BE.WriteByte(0);
}

void TSWFCSMTextSettings::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    TextID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    UseFlashType = uint8_t(RequiredXMLAttr(Node, "UseFlashType").AsInteger());
    GridFit = uint8_t(RequiredXMLAttr(Node, "GridFit").AsInteger());
    Thickness = float(RequiredXMLAttr(Node, "Thickness").AsDouble());
    Sharpness = float(RequiredXMLAttr(Node, "Sharpness").AsDouble());
}

void TSWFCSMTextSettings::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", TextID);
    Node.SetAttribute("UseFlashType", UseFlashType);
    Node.SetAttribute("GridFit", GridFit);
    Node.SetAttribute("Thickness", Thickness);
    Node.SetAttribute("Sharpness", Sharpness);
}
