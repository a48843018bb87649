// Fonts of the movie builder: TFlashFont describes a system font and the characters to embed, and
// writes a DefineFont2 with the glyph outlines, advances and layout read through FontReader (or
// taken from a DefineFont2 of another file); TFlashChar is one glyph of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Fonts.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsEdges.h"
#include "rtl/Classes.h"
#include "swf/SWFObjectsFonts.h"

class TFlashChar : public TObject {
public:
    TFlashChar(uint16_t Code, bool Wide);
    TFlashChar(const TFlashChar&) = delete;
    TFlashChar& operator=(const TFlashChar&) = delete;

    int32_t Advance = 0;      // em units
    bool Used = true;         // the glyph is written
    bool IsLoaded = false;    // outline and advance have been read

    // Code := Code; the wide code is Code itself for codes above 255 or a wide glyph, else the
    // character's UTF-16 value (single bytes are read as Latin-1, the code page's first 256).
    void SetCode(uint16_t Code);
    uint16_t Code() const { return Code_; }
    uint16_t WideCode() const { return WideCode_; }
    bool IsWide() const { return Wide_; }
    // Code, wide flag and loaded flag; with a loaded source also advance, kerning and outline.
    void Assign(const TFlashChar& Source);

    TFlashEdges& GetEdges() { return *Edges_; }
    TObjectList<TSWFShapeRecord>& GetShapeRecords() { return *ShapeRecords_; }
    TSWFKerningRecord& GetKerning() { return *Kerning_; }

private:
    uint16_t Code_ = 0;
    uint16_t WideCode_ = 0;
    bool Wide_ = false;
    std::unique_ptr<TObjectList<TSWFShapeRecord>> ShapeRecords_;
    std::unique_ptr<TFlashEdges> Edges_;
    std::unique_ptr<TSWFKerningRecord> Kerning_;
};

class TFlashFont : public TFlashIDObject {
public:
    static constexpr uint8_t encANSI = 0;
    static constexpr uint8_t encShiftJIS = 1;
    static constexpr uint8_t encUnicode = 2;
    // Usage flags set by the texts.
    static constexpr uint8_t useStatic = 1;
    static constexpr uint8_t useDynamic = 2;

    explicit TFlashFont(TFlashMovie* Movie = nullptr);

    int16_t Ascent = 0;        // em units
    bool Device = true;        // device font: glyphs embedded only for static texts
    bool Bold = false;
    int16_t Descent = 0;
    uint8_t Encoding = encANSI;
    bool Kerning = false;      // glyphs carry kerning records written with the font
    bool Italic = false;
    uint8_t LanguageCode = 0;
    int16_t Leading = 0;
    std::string Name;
    bool SmallText = false;
    uint8_t Usage = 0;         // set by callers; the texts register through UseBy
    // A text starts (Delta 1) or stops (-1) using the font as a static or an edit text.
    void UseBy(bool Dynamic, int Delta) { (Dynamic ? DynamicUsers_ : StaticUsers_) += Delta; }
    // Usage together with the kinds of the texts that use the font now.
    uint8_t GetUsage() const { return Usage | (StaticUsers_ > 0 ? useStatic : 0) | (DynamicUsers_ > 0 ? useDynamic : 0); }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    void WriteToStream(TBitsEngine& BE) override;
    // "SWFFormat" true: the element is a DefineFont2 whose glyphs the font takes. Otherwise the
    // system font's description ("Name", "Size" in API units, "Bold", "Italic", "Device",
    // "LanguageCode", "EncodingType") and, with "File", the glyphs of a font file.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    void AddChars(const std::string& Text);
    void AddWideChars(const std::u16string& Text);
    // True when a glyph was added; false when it existed (its used flag is then set).
    bool AddChar(uint16_t Code);
    TFlashChar* FindChar(uint16_t Code) const;
    TFlashChar* GetChar(int Index) const { return Glyphs_ ? Glyphs_->Items(Index) : nullptr; }
    int GetCharCount() const { return Glyphs_ ? Glyphs_->Count() : 0; }

    // Size in API units (times the movie's unit multiplier); stored in twips.
    void SetSize(uint16_t Size);
    uint16_t GetSize() const { return Size_; }
    uint16_t GetSizeInUnits() const;
    // Em units to twips at the font's size.
    int32_t ScaleToSize(int32_t Value) const;
    // Width and height of the text at the font's size.
    TSize GetTextExtent(const std::string& Text) const;
    TSize GetTextExtent(const std::u16string& Text) const;

    void SetCharSet(uint8_t CharSet);
    uint8_t GetCharSet() const { return CharSet_; }
    void SetLogFont(const LOGFONTA& LogFont);
    const LOGFONTA& GetLogFontRecord() const { return LogFont_; }
    // Switching layout on reads the metrics.
    void SetHasLayout(bool Value);
    bool GetHasLayout() const { return HasLayout_; }
    bool IsAntialiased() const { return !SmallText; }
    bool IsWide() const { return Wide_; }
    bool NeedsWideCodes() const;

    // Reads the outlines of the used glyphs that are not loaded yet.
    void LoadGlyphs();
    // Glyphs from an existing font tag; LoadFromFile and LoadFromStream take the matching
    // DefineFont2 of an SWF file, or a bare DefineFont2 body.
    void LoadFromDefineFont2(const TSWFDefineFont2& Tag);
    void LoadFromFile(const std::string& FileName);
    void LoadFromStream(TStream& Stream);

    // The glyphs the font writes, in the order it writes them (ascending written code); a
    // static text's glyph index is a position in this list.
    std::vector<TFlashChar*> WrittenGlyphs() const;
    // The code table holds wide codes.
    bool WritesWideCodes() const { return Encoding == encUnicode || NeedsWideCodes(); }

private:
    TObjectList<TFlashChar>& Glyphs();
    bool GlyphsEmbedded() const;

    std::unique_ptr<TObjectList<TFlashChar>> Glyphs_;
    uint8_t CharSet_ = 0;
    LOGFONTA LogFont_{};
    bool HasLayout_ = false;
    uint16_t Size_ = 0;
    bool Wide_ = false;
    int StaticUsers_ = 0;
    int DynamicUsers_ = 0;
};
