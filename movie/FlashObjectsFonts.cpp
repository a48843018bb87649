/*
 * Collects the characters a movie's texts use into sorted TFlashChar glyph lists and, on write,
 * turns them into a DefineFont2 tag whose outlines, advances and layout are read from the system
 * font on demand, or taken from a DefineFont2 found in an SWF file, a bare tag body or XML. Glyphs
 * are added as texts call AddChar and marked used, and only used glyphs are loaded and written.
 * The written tag borrows each glyph's shape and kerning records rather than copying them. Adding
 * a wide character raises the owning movie to version 6. The movie's factories register each new
 * font both as a movie object and in the font list.
 */
#include "movie/FlashObjectsFonts.h"

#include <algorithm>

#include "graphics/Graphics.h"
#include "movie/FontReader.h"
#include "rtl/SysUtils.h"
#include "rtl/ZLib.h"
#include "swf/SWFXMLTools.h"

// ---------------------------------------------------------------------------------------------
// TFlashChar

TFlashChar::TFlashChar(uint16_t Code, bool Wide)
    : Wide_(Wide),
      ShapeRecords_(std::make_unique<TObjectList<TSWFShapeRecord>>()),
      Edges_(std::make_unique<TFlashEdges>(*ShapeRecords_)),
      Kerning_(std::make_unique<TSWFKerningRecord>()) {
    // Routed through SetCode so Code and WideCode start out equal.
    SetCode(Code);
}

void TFlashChar::SetCode(uint16_t Code) {
    Code_ = Code;
    // The system code page is UTF-8: a single byte stands for a character only below 128, so the
    // bytes 128 to 255 are taken as the first 256 UTF-16 values.
    WideCode_ = Code;
}

// Used is not copied here, and an unloaded source leaves this glyph's outline, advance and kerning
// in place while its IsLoaded becomes false.
void TFlashChar::Assign(const TFlashChar& Source) {
    Wide_ = Source.Wide_;
    SetCode(Source.Code_);
    IsLoaded = Source.IsLoaded;
    if (Source.IsLoaded) {
        Advance = Source.Advance;
        Kerning_->Assign(*Source.Kerning_);
        // The old outline is dropped before the source's records are copied in.
        ShapeRecords_->Clear();
        CopyShapeRecordList(*Source.ShapeRecords_, *ShapeRecords_);
    }
}

// ---------------------------------------------------------------------------------------------
// TFlashFont

TFlashFont::TFlashFont(TFlashMovie* Movie) : TFlashIDObject(Movie) {}

// Made on first need; FindChar, GetCharCount and the other readers test Glyphs_ directly so that a
// lookup never creates the list.
TObjectList<TFlashChar>& TFlashFont::Glyphs() {
    if (!Glyphs_) Glyphs_ = std::make_unique<TObjectList<TFlashChar>>();
    return *Glyphs_;
}

void TFlashFont::AddChars(const std::string& Text) {
    // Going through unsigned char keeps bytes 128 to 255 as codes 128 to 255; byte 0xE9 gives 233,
    // not a sign-extended 65513.
    for (unsigned char C : Text) AddChar(C);
}

void TFlashFont::AddWideChars(const std::u16string& Text) {
    // An empty string returns before Wide_ is set, so it never switches the font to wide codes.
    if (Text.empty()) return;
    Wide_ = true;
    for (char16_t C : Text) AddChar(C);
}

bool TFlashFont::AddChar(uint16_t Code) {
    // Wide_ only ever turns on here; a later narrow character does not clear it.
    if (Code >= 256) Wide_ = true;
    bool Added = true;
    TObjectList<TFlashChar>& List = Glyphs();
    if (List.Count() == 0) {
        List.Add(std::make_unique<TFlashChar>(Code, Wide_));
    } else {
        // Bytes are their own UTF-16 values (see TFlashChar::SetCode), so the key is Code.
        const uint16_t Key = Code;
        // The list stays ascending by code: the scan stops at an equal code or the first larger
        // one, and Index is then the insert position. With codes 65 and 67, adding 66 stops at
        // index 1 and inserts there; adding 67 marks that glyph used and adds nothing.
        int Index = 0;
        for (; Index < List.Count(); ++Index) {
            TFlashChar* Glyph = List.Items(Index);
            // SetCode makes WideCode equal Code, so both branches compare the same value.
            const uint16_t Compare = Code >= 128 ? Glyph->WideCode() : Glyph->Code();
            if (Compare == Key) {
                Glyph->Used = true;
                Added = false;
                break;
            }
            if (Key < Compare) break;
        }
        // The new glyph takes the font's wide flag as it is now; glyphs added earlier keep theirs.
        if (Added) List.Insert(Index, std::make_unique<TFlashChar>(Code, Wide_));
    }
    if (Wide_ && Owner() && Owner()->Version() < 6) Owner()->SetVersion(6);
    return Added;
}

TFlashChar* TFlashFont::FindChar(uint16_t Code) const {
    if (!Glyphs_) return nullptr;
    for (TFlashChar* Glyph : *Glyphs_)
        if (Glyph->Code() == Code) return Glyph;
    return nullptr;
}

void TFlashFont::SetSize(uint16_t Size) {
    // Callers must keep Size times the multiplier within 65535 (ReadFromXML checks it); with a
    // multiplier of 20, size 12 is stored as 240.
    Size_ = uint16_t(Size * (Owner() ? Owner()->UnitMultiplier() : 1));
}

// Integer division back to API units: 240 gives 12, and 250 also gives 12.
uint16_t TFlashFont::GetSizeInUnits() const { return uint16_t(Size_ / (Owner() ? Owner()->UnitMultiplier() : 1)); }

// Em values are on a 1024-unit square: 512 at a stored size of 240 gives 120.
int32_t TFlashFont::ScaleToSize(int32_t Value) const { return int32_t(Round(Value / 1024.0 * Size_)); }

TSize TFlashFont::GetTextExtent(const std::string& Text) const {
    TSize Size;
    TFontHandle Handle(FontLogFont(*this));
    // Measured at the kept record's 1024 height and scaled to the font size; when the handle or
    // the measurement fails the size is returned unscaled.
    if (Handle.Get() && GetTextExtentPoint32(Handle.Get(), std::string_view(Text), Size)) {
        Size.cx = ScaleToSize(Size.cx);
        Size.cy = ScaleToSize(Size.cy);
    }
    return Size;
}

TSize TFlashFont::GetTextExtent(const std::u16string& Text) const {
    TSize Size;
    TFontHandle Handle(FontLogFont(*this));
    if (Handle.Get() && GetTextExtentPoint32(Handle.Get(), std::u16string_view(Text), Size)) {
        Size.cx = ScaleToSize(Size.cx);
        Size.cy = ScaleToSize(Size.cy);
    }
    return Size;
}

void TFlashFont::SetCharSet(uint8_t CharSet) {
    // A repeated charset returns at once, so it does not reset an Encoding changed since the last
    // call.
    if (CharSet == CharSet_) return;
    CharSet_ = CharSet;
    switch (CharSet) {
    case 0:
    case 2: LanguageCode = 0; Encoding = encANSI; break;
    case 1: LanguageCode = 0; Encoding = encUnicode; break;
    case 128: LanguageCode = 2; Encoding = encShiftJIS; break;
    // These three charsets change only the language code and leave Encoding as it was.
    case 129: LanguageCode = 3; break;
    case 134: LanguageCode = 4; break;
    case 136: LanguageCode = 5; break;
    default: LanguageCode = 64; Encoding = encUnicode; break;
    }
}

void TFlashFont::SetLogFont(const LOGFONTA& LogFont) {
    LogFont_ = LogFont;
    // Only a weight of exactly FW_BOLD counts as bold.
    Bold = LogFont.lfWeight == FW_BOLD;
    Name = GetFaceName(LogFont);
    Italic = LogFont.lfItalic != 0;
    // The absolute height, capped at 65535, goes through SetSize and so is multiplied by the unit
    // multiplier.
    SetSize(uint16_t(std::min<int64_t>(std::abs(int64_t(LogFont.lfHeight)), 65535)));
    SetCharSet(LogFont.lfCharSet);
    // The kept record is set to a height of 1024 with no width or rotation, the em square
    // ScaleToSize divides by.
    LogFont_.lfHeight = -1024;
    LogFont_.lfWidth = LogFont_.lfEscapement = LogFont_.lfOrientation = 0;
}

void TFlashFont::SetHasLayout(bool Value) {
    // Metrics are read only on a switch from off to on.
    if (Value && !HasLayout_) ReadMetrics(*this);
    HasLayout_ = Value;
}

bool TFlashFont::NeedsWideCodes() const {
    // For a device font only the font's own flag counts; otherwise any glyph added while the font
    // was wide also requires wide codes.
    if (Wide_) return true;
    if (!Device && Glyphs_)
        for (TFlashChar* Glyph : *Glyphs_)
            if (Glyph->IsWide()) return true;
    return false;
}

void TFlashFont::LoadGlyphs() {
    if (!Glyphs_ || Glyphs_->Count() == 0) return;
    // Metrics are read on every call; if no font handle can be made, the glyphs stay unloaded.
    ReadMetrics(*this);
    TFontHandle Handle(FontLogFont(*this));
    if (!Handle.Get()) return;
    for (TFlashChar* Glyph : *Glyphs_)
        if (Glyph->Used && !Glyph->IsLoaded) ReadGlyph(Handle.Get(), *Glyph);
}

void TFlashFont::LoadFromDefineFont2(const TSWFDefineFont2& Tag) {
    // Runs before the metrics below, so a tag with layout overwrites whatever ReadMetrics
    // produced.
    SetHasLayout(Tag.FontFlagsHasLayout);
    if (Tag.FontFlagsShiftJIS) Encoding = encShiftJIS;
    if (Tag.FontFlagsANSI) Encoding = encANSI;
    // The flags are applied in order and a later one wins: WideCodes over ANSI over ShiftJIS; with
    // none set Encoding is left as it was.
    if (Tag.FontFlagsWideCodes) Encoding = encUnicode;
    SmallText = Tag.FontFlagsSmallText;
    Italic = Tag.FontFlagsItalic;
    Bold = Tag.FontFlagsBold;
    LanguageCode = Tag.LanguageCode;
    Name = Tag.FontName;
    if (HasLayout_) {
        Ascent = int16_t(Tag.FontAscent);
        Descent = int16_t(Tag.FontDescent);
        Leading = Tag.FontLeading;
    }
    const TObjectList<TSWFKerningRecord>* KerningTable = Tag.FontKerningTable();
    // Only codes that have an outline are taken.
    const size_t Count = std::min<size_t>(Tag.CodeTable.size(), size_t(Tag.GlyphShapeTable.Count()));
    for (size_t i = 0; i < Count; ++i) {
        AddChar(Tag.CodeTable[i]);
        // AddChar reports only whether it added, so the glyph is looked up afterwards.
        TFlashChar* Glyph = FindChar(Tag.CodeTable[i]);
        if (!Glyph) continue;
        Glyph->GetShapeRecords().Clear();
        CopyShapeRecordList(*Tag.GlyphShapeTable.Items(int(i)), Glyph->GetShapeRecords());
        // Loaded glyphs start unused, so only those a text adds again get written; IsLoaded keeps
        // LoadGlyphs from replacing the outline with the system font's.
        Glyph->Used = false;
        Glyph->IsLoaded = true;
        if (HasLayout_) {
            if (i < Tag.FontAdvanceTable.size()) Glyph->Advance = Tag.FontAdvanceTable[i];
            // Kerning records are taken only when the font's Kerning flag is set and the tag has a
            // record at this index.
            if (Kerning && KerningTable && int(i) < KerningTable->Count())
                Glyph->GetKerning().Assign(*KerningTable->Items(int(i)));
        }
    }
}

void TFlashFont::LoadFromFile(const std::string& FileName) {
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(Stream);
}

void TFlashFont::LoadFromStream(TStream& Stream) {
    const int64_t Start = Stream.Position();
    char Signature[3] = {};
    const int64_t Got = Stream.Read(Signature, 3);
    Stream.SetPosition(Start);
    // Only an uncompressed or zlib-compressed SWF counts as a movie; the position is restored so
    // both branches read from Start.
    const bool IsMovie = Got == 3 && (Signature[0] == 'F' || Signature[0] == 'C') && Signature[1] == 'W' && Signature[2] == 'S';
    try {
        if (!IsMovie) {
            // A bare DefineFont2 body.
            TSWFDefineFont2 Tag;
            // The bare tag's body is the remaining stream, capped at 32 bits.
            Tag.BodySize = uint32_t(std::min<int64_t>(Stream.Size() - Start, UINT32_MAX));
            TBitsEngine BE(Stream);
            Tag.ReadFromStream(BE);
            LoadFromDefineFont2(Tag);
            return;
        }
        // An SWF file: its tags are walked for the first matching DefineFont2.
        uint8_t Header[8];
        Stream.ReadBuffer(Header, 8);
        // Header bytes 4 to 7 hold the little-endian file length, which includes the 8 header
        // bytes.
        const uint32_t FileLength = uint32_t(Header[4]) | uint32_t(Header[5]) << 8 | uint32_t(Header[6]) << 16 |
                                    uint32_t(Header[7]) << 24;
        TBytes Rest(size_t(std::max<int64_t>(0, Stream.Size() - Stream.Position())));
        if (!Rest.empty()) Stream.ReadBuffer(Rest.data(), int64_t(Rest.size()));
        if (Header[0] == 'C') {
            // The length counts the header, so a file length of 1000 allows 992 decompressed
            // bytes.
            const size_t Limit = FileLength > 8 ? FileLength - 8 : 0;
            Rest = ZDecompressBytes(Rest.data(), Rest.size(), Limit, Limit);
        }
        if (Rest.empty()) return;
        // Skips the frame RECT, whose first 5 bits give the field width n, taking 5 + 4n bits
        // rounded up to bytes, plus 4 bytes of frame rate and count; n = 15 gives 65 bits, 9
        // bytes, so Pos = 13.
        const size_t RectBits = 5 + 4 * size_t(Rest[0] >> 3);
        size_t Pos = (RectBits + 7) / 8 + 4;
        while (Pos + 2 <= Rest.size()) {
            // A tag header holds the code in its upper 10 bits and the length in its lower 6; a
            // length of 0x3F means a 32-bit length follows.
            const uint16_t CodeAndLength = uint16_t(Rest[Pos] | Rest[Pos + 1] << 8);
            Pos += 2;
            const uint16_t Code = CodeAndLength >> 6;
            uint32_t Length = CodeAndLength & 0x3F;
            if (Length == 0x3F) {
                if (Pos + 4 > Rest.size()) return;
                Length = uint32_t(Rest[Pos]) | uint32_t(Rest[Pos + 1]) << 8 | uint32_t(Rest[Pos + 2]) << 16 |
                         uint32_t(Rest[Pos + 3]) << 24;
                Pos += 4;
            }
            // The End tag or a tag running past the data ends the search.
            if (Code == 0 || Length > Rest.size() - Pos) return;
            if (Code == 48) {
                TReadOnlyMemoryStream Body(Rest.data() + Pos, Length);
                TBitsEngine BE(Body);
                TSWFDefineFont2 Tag;
                Tag.BodySize = Length;
                Tag.ReadFromStream(BE);
                // Without a name the first DefineFont2 is taken; otherwise name, italic and bold
                // must all match.
                if (Name.empty() || (Tag.FontName == Name && Tag.FontFlagsItalic == Italic && Tag.FontFlagsBold == Bold)) {
                    LoadFromDefineFont2(Tag);
                    return;
                }
            }
            Pos += Length;
        }
    } catch (const Exception&) {
        // A file without a readable DefineFont2 leaves the font as it is.
    }
}

// Glyphs are written for a non-device font, or for a device font that a static text uses, and only
// when there is at least one glyph.
bool TFlashFont::GlyphsEmbedded() const { return (!Device || (GetUsage() & useStatic)) && Glyphs_ && Glyphs_->Count() > 0; }

std::vector<TFlashChar*> TFlashFont::WrittenGlyphs() const {
    std::vector<TFlashChar*> Result;
    if (!GlyphsEmbedded()) return Result;
    for (TFlashChar* Glyph : *Glyphs_)
        if (Glyph->Used) Result.push_back(Glyph);
    const bool Wide = WritesWideCodes();
    // Written codes equal the list's codes and the list is already ascending, so the sort keeps
    // list order; static texts index into this order.
    std::stable_sort(Result.begin(), Result.end(), [Wide](const TFlashChar* A, const TFlashChar* B) {
        return (Wide ? A->WideCode() : A->Code()) < (Wide ? B->WideCode() : B->Code());
    });
    return Result;
}

void TFlashFont::Assign(const TBasedSWFObject& Source) {
    TFlashIDObject::Assign(Source);
    const auto* Font = dynamic_cast<const TFlashFont*>(&Source);
    if (!Font) return;
    Device = Font->Device;
    Bold = Font->Bold;
    Encoding = Font->Encoding;
    Ascent = Font->Ascent;
    // LanguageCode is assigned after this call so the source's value stands.
    SetCharSet(Font->CharSet_);
    Descent = Font->Descent;
    Leading = Font->Leading;
    HasLayout_ = Font->HasLayout_;   // the metrics were copied above
    Kerning = Font->Kerning;
    Italic = Font->Italic;
    LanguageCode = Font->LanguageCode;
    Name = Font->Name;
    Size_ = Font->Size_;
    SmallText = Font->SmallText;
    // The source's text users become fixed usage flags; this font's own user counts are left as
    // they were.
    Usage = Font->GetUsage();
    LogFont_ = Font->LogFont_;
    if (Glyphs_) Glyphs_->Clear();
    if (Font->Glyphs_)
        for (TFlashChar* Glyph : *Font->Glyphs_) {
            // Copies are built with the source's wide flag before Wide_ itself is copied.
            auto Copy = std::make_unique<TFlashChar>(Glyph->Code(), Font->Wide_);
            Copy->Assign(*Glyph);
            Copy->Used = Glyph->Used;
            Glyphs().Add(std::move(Copy));
        }
    Wide_ = Font->Wide_;
}

void TFlashFont::WriteToStream(TBitsEngine& BE) {
    TSWFDefineFont2 Tag;
    Tag.SWFVersion = Owner() ? Owner()->Version() : 6;
    Tag.FontID = GetCharacterID();
    // An edit text needs layout even when the font was not set to have it.
    Tag.FontFlagsHasLayout = HasLayout_ || (GetUsage() & useDynamic);
    Tag.FontFlagsShiftJIS = Encoding == encShiftJIS;
    Tag.FontFlagsSmallText = SmallText;
    Tag.FontFlagsANSI = Encoding == encANSI;
    Tag.FontFlagsWideOffsets = false;
    Tag.FontFlagsWideCodes = WritesWideCodes();
    Tag.FontFlagsItalic = Italic;
    Tag.FontFlagsBold = Bold;
    Tag.LanguageCode = LanguageCode;
    Tag.FontName = Name;
    // Metrics are read only when all three are still zero.
    if ((Tag.FontFlagsHasLayout || GetCharCount() > 0) && Ascent == 0 && Descent == 0 && Leading == 0) ReadMetrics(*this);
    if (Tag.FontFlagsHasLayout) {
        Tag.FontAscent = uint16_t(Ascent);
        Tag.FontDescent = uint16_t(Descent);
        Tag.FontLeading = Leading;
    }
    if (GlyphsEmbedded()) {
        LoadGlyphs();
        // The tag borrows the glyphs' outlines and kerning records.
        Tag.GlyphShapeTable.SetOwnsObjects(false);
        if (Kerning) Tag.GetKerningTable().SetOwnsObjects(false);
        for (TFlashChar* Glyph : WrittenGlyphs()) {
            Tag.GlyphShapeTable.AddRef(&Glyph->GetShapeRecords());
            Tag.CodeTable.push_back(Tag.FontFlagsWideCodes ? Glyph->WideCode() : Glyph->Code());
            if (Tag.FontFlagsHasLayout) {
                // Empty rectangles keep one bounds entry per glyph.
                Tag.FontBoundsTable.Add(std::make_unique<TSWFRect>());
                Tag.FontAdvanceTable.push_back(Glyph->Advance);
            }
            if (Kerning) Tag.GetKerningTable().AddRef(&Glyph->GetKerning());
        }
    }
    Tag.WriteToStream(BE);
}

void TFlashFont::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    if (ReadXMLAttr(Node, "SWFFormat", false).AsBool()) {
        TSWFDefineFont2 Tag;
        Tag.SWFVersion = Owner() ? Owner()->Version() : 6;
        Tag.ReadFromXML(Node, Settings);
        LoadFromDefineFont2(Tag);
        return;
    }
    Device = ReadXMLAttr(Node, "Device", true).AsBool();
    Name = ReadXMLAttr(Node, "Name", std::string("Arial")).AsString();
    // The size is kept in 16 bits of twips; a larger one would wrap to a wrong size.
    const int32_t Size = ReadXMLAttr(Node, "Size", 12).AsInteger();
    const int32_t Multiplier = Owner() ? Owner()->UnitMultiplier() : 1;
    // With a multiplier of 20, size 3276 gives 65520 and passes; 3277 gives 65540 and throws.
    if (Size < 0 || int64_t(Size) * Multiplier > 65535)
        throw EConvertError(Format("Font size %d is out of range", Size));
    SetSize(uint16_t(Size));
    Bold = ReadXMLAttr(Node, "Bold", false).AsBool();
    Italic = ReadXMLAttr(Node, "Italic", false).AsBool();
    LanguageCode = uint8_t(ReadXMLAttr(Node, "LanguageCode", 1).AsInteger());
    Encoding = encUnicode;
    if (Node.HasAttribute("EncodingType")) {
        const std::string Type = Node.Attributes("EncodingType").AsString();
        if (SameText(Type, "ANSI")) Encoding = encANSI;
        else if (SameText(Type, "ShiftJIS")) Encoding = encShiftJIS;
    }
    // Read last, so the DefineFont2 it picks must match the name and style just read, and its
    // values then override the attributes.
    if (Node.HasAttribute("File")) LoadFromFile(Settings.ExpandPath(dkFont, Node.Attributes("File").AsString()));
}

// ---------------------------------------------------------------------------------------------
// The movie's font factories

TFlashFont* TFlashFontList::FindFont(const TFont& Font, bool CheckSize) const {
    // Returns the first font with the same name and style; with CheckSize the size is compared in
    // API units.
    const bool bold = (Font.Style() & fsBold) != 0, italic = (Font.Style() & fsItalic) != 0;
    for (int i = 0; i < Count(); ++i) {
        TFlashFont* font = Items(uint16_t(i));
        if (font->Name == Font.Name() && font->Bold == bold && font->Italic == italic &&
            (!CheckSize || font->GetSizeInUnits() == Font.Size()))
            return font;
    }
    return nullptr;
}

TFlashFont* TFlashMovie::AddFont() {
    auto Font = std::make_unique<TFlashFont>(this);
    TFlashFont* Result = Font.get();
    // The movie's object list takes the font; the font list keeps only the pointer.
    AddObject(std::move(Font), true);
    GetFontList().Add(Result);
    return Result;
}

TFlashFont* TFlashMovie::AddFont(const LOGFONTA& LogFont, bool Device) {
    TFlashFont* Font = AddFont();
    // Device is set before SetLogFont, which does not touch it.
    Font->Device = Device;
    Font->SetLogFont(LogFont);
    return Font;
}
