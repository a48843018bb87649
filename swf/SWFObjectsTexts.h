// Texts: the static texts DefineText and DefineText2 with their text records and glyph entries,
// the text field DefineEditText and the anti-aliasing settings CSMTextSettings.
//
// The tags lay nothing out: glyph indices, advances, offsets and the bit widths of the glyph
// fields come from whoever fills them. Strings are byte strings in the system code page, which is
// UTF-8 here, so the conversion to UTF-8 that SWF 6 and later ask for keeps their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"

class TSWFGlyphEntry : public TObject {
public:
    int32_t GlyphAdvance = 0;   // twips; SB[AdvanceBits] on the wire
    uint16_t GlyphIndex = 0;    // UB[GlyphBits] on the wire
};

// One TEXTRECORD: a change of font, colour, position or height, and a run of glyphs.
class TSWFTextRecord : public TObject {
public:
    TSWFTextRecord() = default;

    uint16_t FontID = 0;
    TObjectList<TSWFGlyphEntry> GlyphEntries;
    bool HasColor = false;
    bool HasFont = false;
    bool HasXOffset = false;
    bool HasYOffset = false;
    uint16_t TextHeight = 0;
    int32_t XOffset = 0;   // SI16 on the wire
    int32_t YOffset = 0;
    // The colour is RGBA; set by the owning DefineText before every read and write.
    bool HasAlpha = false;

    void SetFontId(uint16_t Value);
    void SetTextHeight(uint16_t Value);
    void SetXOffset(int32_t Value);
    void SetYOffset(int32_t Value);
    // The colour, made (opaque black) on first use; sets HasColor.
    TSWFRGBA& GetTextColor();
    const TSWFRGBA* TextColor() const { return TextColor_.get(); }
    TSWFGlyphEntry* GetGlyphEntry(int Index) const { return GlyphEntries.Items(Index); }

    // Copies everything but HasAlpha.
    void Assign(const TSWFTextRecord& Source);
    // EWriteError for more than 255 glyph entries or an entry that does not fit the bit widths.
    void WriteToStream(TBitsEngine& BE, uint8_t GlyphBits, uint8_t AdvanceBits);
    // Reads the record's element; raises GlyphBits and AdvanceBits to what its entries need.
    void ReadFromXML(const IXMLNode& Node, uint8_t& GlyphBits, uint8_t& AdvanceBits);
    void WriteToXML(IXMLNode Node);

private:
    std::unique_ptr<TSWFRGBA> TextColor_;
};

class TSWFDefineText : public TSWFObject {
public:
    TSWFDefineText() : TSWFDefineText(11, false) {}

    uint8_t AdvanceBits = 0;
    uint16_t CharacterID = 0;
    uint8_t GlyphBits = 0;
    bool HasAlpha;   // colours are RGBA (DefineText2)
    TSWFRect TextBounds;
    TSWFMatrix TextMatrix;
    TObjectList<TSWFTextRecord> TextRecords;

    TSWFTextRecord* GetTextRecord(int Index) const { return TextRecords.Items(Index); }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 1; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    // Keeps the bit widths stored in the body.
    void ReadFromStream(TBitsEngine& BE) override;
    // Writes with GlyphBits and AdvanceBits as they stand.
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    TSWFDefineText(uint16_t TagID, bool HasAlpha) : TSWFObject(TagID), HasAlpha(HasAlpha) {}
};

class TSWFDefineText2 : public TSWFDefineText {
public:
    TSWFDefineText2() : TSWFDefineText(33, true) {}
    uint8_t MinVersion() override { return 3; }
};

// The bit widths a text's glyph entries need: GlyphBits the largest unsigned width of an index,
// AdvanceBits the largest signed width of an advance. Both are only ever raised.
void UpdateGlyphBits(const TSWFTextRecord& Record, uint8_t& GlyphBits, uint8_t& AdvanceBits);

class TSWFDefineEditText : public TSWFObject {
public:
    TSWFDefineEditText() : TSWFObject(37) {}

    uint8_t Align = 0;   // 0 left, 1 right, 2 center, 3 justify
    bool AutoSize = false;
    bool Border = false;
    TSWFRect Bounds;
    uint16_t CharacterID = 0;
    uint16_t FontHeight = 0;
    uint16_t FontID = 0;
    bool HasFont = false;
    bool HasLayout = false;
    bool HasMaxLength = false;
    bool HasText = false;
    bool HasTextColor = false;
    bool HTML = false;
    uint16_t Indent = 0;
    std::string InitialText;
    uint16_t Leading = 0;   // SI16 on the wire
    uint16_t LeftMargin = 0;
    uint16_t MaxLength = 0;
    bool Multiline = false;
    bool NoSelect = false;
    bool Password = false;
    bool ReadOnly = false;
    uint16_t RightMargin = 0;
    // Version of the file the tag belongs to: decides the font-class field.
    int32_t SWFVersion = 0;
    bool UseOutlines = false;
    std::string VariableName;
    // Written (as UTF-8) instead of InitialText when not empty; a read fills InitialText.
    WideString WideInitialText;
    bool WordWrap = false;
    bool HasFontClass = false;
    std::string FontClass;

    // The colour, made (opaque black) on first use; sets HasTextColor.
    TSWFRGBA& GetTextColor();
    const TSWFRGBA* TextColor() const { return TextColor_.get(); }

    // Copies everything but SWFVersion and WideInitialText.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    // Sets HasFontClass to whether the class is written (SWF 9 and later, a class name).
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

private:
    std::unique_ptr<TSWFRGBA> TextColor_;
};

class TSWFCSMTextSettings : public TSWFObject {
public:
    TSWFCSMTextSettings() : TSWFObject(74) {}

    uint8_t GridFit = 0;   // 0 none, 1 pixel, 2 sub-pixel
    float Sharpness = 0;
    uint16_t TextID = 0;
    float Thickness = 0;
    uint8_t UseFlashType = 0;   // 2 bits

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
