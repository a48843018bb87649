/*
 * TFlashText keeps an 8-bit and a UTF-16 form of its string, a font it does not own, layout values
 * and edit-field flags. Its setters scale API units by GetMultiplier and keep the font in step by
 * passing it new characters, use counts and the layout flag. WriteToStream writes an edit field
 * (DefineEditText) for a dynamic text. A static text becomes DefineText or DefineText2, with glyph
 * entries indexed into the font's written glyphs. ReadFromXML sets flags and layout first, then
 * resolves the font, and only then sets the height and the string, so the font has already
 * received the string's characters; the movie factories give the new text to the movie and to its
 * text list.
 */
#include "movie/FlashObjectsTexts.h"

#include <algorithm>

#include "movie/FlashObjectsPlace.h"
#include "rtl/SysUtils.h"
#include "swf/SWFXMLTools.h"

TFlashText::TFlashText(TFlashMovie* Movie, const std::string& Text)
    : TFlashVisualObject(Movie), Bounds_(std::make_unique<TSWFRect>()), Color_(std::make_unique<TSWFRGBA>(true)) {
    SetText(Text);
}

// SetFont runs before the two SetText calls so that the font collects the string's characters. The
// delegated constructor's SetText("") ran with no font. The origin is scaled here, while
// FontHeight_ takes the font's size as it is, without SetFontHeight's scaling.
TFlashText::TFlashText(TFlashMovie* Movie, const std::u16string& Text, uint32_t Color, TFlashFont* Font,
                       const TPoint& Origin, uint8_t Align)
    : TFlashText(Movie) {
    SetFont(Font);
    SetWideText(Text);
    SetText(WideToAnsi(Text));
    Color_->SetRGBA(Color);
    OriginX_ = Origin.X * GetMultiplier();
    OriginY_ = Origin.Y * GetMultiplier();
    SetAlign(Align);
    AutoSize = true;
    PointText_ = true;
    FontHeight_ = Font ? Font->GetSize() : 0;
    UseOutlines_ = Font && !Font->Device;
}

TFlashText::TFlashText(TFlashMovie* Movie, const std::u16string& Text, uint32_t Color, TFlashFont* Font,
                       const TRect& Bounds)
    : TFlashText(Movie) {
    // Same order as the point-text constructor: the font first, so that SetWideText and SetText
    // register their characters with it.
    SetFont(Font);
    SetWideText(Text);
    SetText(WideToAnsi(Text));
    Color_->SetRGBA(Color);
    SetBounds(Bounds);
    OriginX_ = Bounds.Left;
    OriginY_ = Bounds.Top;
    FontHeight_ = Font ? Font->GetSize() : 0;
    UseOutlines_ = Font && !Font->Device;
}

void TFlashText::SetText(const std::string& Value) {
    // An unchanged value returns before the font is asked again. Characters of the replaced string
    // stay registered with the font.
    if (Value == Text_) return;
    if (Font_) Font_->AddChars(Value);
    Text_ = Value;
}

void TFlashText::SetWideText(const std::u16string& Value) {
    if (Value == WideText_) return;
    if (Font_) Font_->AddWideChars(Value);
    WideText_ = Value;
}

// The font counts its static and edit-text users, so that a text made dynamic after its font was
// set no longer makes a device font embed its glyphs.
void TFlashText::SetFont(TFlashFont* Font) {
    // The old font loses one use of the current kind and the new font gains one. For example, with
    // Dynamic_ true, moving from font A to font B decrements A's dynamic count and increments B's.
    if (Font_) Font_->UseBy(Dynamic_, -1);
    Font_ = Font;
    if (Font_) Font_->UseBy(Dynamic_, 1);
}

void TFlashText::SetAlign(uint8_t Value) {
    // Every layout setter switches layout on, even for a zero value, so the edit field writes its
    // layout block.
    SetHasLayout(true);
    Align_ = Value;
}

void TFlashText::SetHasLayout(bool Value) {
    if (Font_) Font_->SetHasLayout(Value);
    HasLayout_ = Value;
}

void TFlashText::SetIndent(int32_t Value) {
    SetHasLayout(true);
    // Stored in movie units: with a multiplier of 20, an indent of 5 is kept as 100, and GetIndent
    // divides it back to 5.
    Indent_ = Value * GetMultiplier();
}

void TFlashText::SetLeading(int32_t Value) {
    SetHasLayout(true);
    Leading_ = Value * GetMultiplier();
}

void TFlashText::SetLeftMargin(int32_t Value) {
    SetHasLayout(true);
    LeftMargin_ = Value * GetMultiplier();
}

void TFlashText::SetRightMargin(int32_t Value) {
    SetHasLayout(true);
    RightMargin_ = Value * GetMultiplier();
}

void TFlashText::SetDynamic(bool Value) {
    if (Value) {
        ReadOnly = false;
        NoSelect = false;
    }
    // The decrement uses the old Dynamic_, which is why Dynamic_ is assigned only afterwards. With
    // an unchanged value the counts are left alone.
    if (Font_ && Value != Dynamic_) {
        Font_->UseBy(Dynamic_, -1);
        Font_->UseBy(Value, 1);
    }
    Dynamic_ = Value;
}

void TFlashText::SetHTML(bool Value) {
    if (Value) SetDynamic(true);
    HTML_ = Value;
}

void TFlashText::SetMaxLength(int32_t Value) {
    HasMaxLength_ = true;
    MaxLength_ = Value;
}

void TFlashText::SetUseOutlines(bool Value) {
    UseOutlines_ = Value;
    // The device flag is cleared whatever Value is, so the font then embeds its outlines.
    if (Font_) Font_->Device = false;
}

void TFlashText::SetBounds(const TRect& Rect) {
    const int32_t M = GetMultiplier();
    // Each edge is scaled, then min and max are swapped where needed. For example, Left 10 and
    // Right 5 become XMin 5·M and XMax 10·M.
    Bounds_->SetRect(TRect{Rect.Left * M, Rect.Top * M, Rect.Right * M, Rect.Bottom * M});
    Bounds_->Normalize(TSWFRect::AxisX | TSWFRect::AxisY);
}

TSWFRGBA& TFlashText::GetColor() {
    // Even a read through this getter sets HasColor, after which an edit field writes its colour.
    HasColor = true;
    return *Color_;
}

TSWFMatrix& TFlashText::GetMatrix() {
    if (!Matrix_) Matrix_ = std::make_unique<TSWFMatrix>();
    return *Matrix_;
}

std::string TFlashText::HTMLPrefix() const {
    // The tags open font, b, i, and HTMLSuffix closes them in reverse order. A bold italic font
    // named Sans gives `<font face="Sans"><b><i>` … `</i></b></font>`. The result is empty for a
    // non-HTML text or one without a font.
    if (!HTML_ || !Font_) return {};
    std::string Prefix = "<font face=\"" + Font_->Name + "\">";
    if (Font_->Bold) Prefix += "<b>";
    if (Font_->Italic) Prefix += "<i>";
    return Prefix;
}

std::string TFlashText::HTMLSuffix() const {
    if (!HTML_ || !Font_) return {};
    std::string Suffix;
    if (Font_->Italic) Suffix += "</i>";
    if (Font_->Bold) Suffix += "</b>";
    return Suffix + "</font>";
}

void TFlashText::Assign(const TBasedSWFObject& Source) {
    // Copying goes through the setters, so the font counts and layout flag follow. SetDynamic
    // comes before SetFont so that the new font is counted under the copied kind. SetHTML(true)
    // after it forces dynamic again.
    TFlashVisualObject::Assign(Source);
    const auto* Text = dynamic_cast<const TFlashText*>(&Source);
    if (!Text) return;
    SetAlign(Text->Align_);
    AutoSize = Text->AutoSize;
    Border = Text->Border;
    Bounds_->Assign(*Text->Bounds_);
    SetDynamic(Text->Dynamic_);
    // The font pointer is not owned, so it is taken only from a text of the same movie. Otherwise,
    // or when the source has no font, the current font stays.
    if (Text->Font_ && Text->Owner() == Owner()) SetFont(Text->Font_);
    SetHasLayout(Text->HasLayout_);
    if (HasLayout_) {
        // Values pass out through the source's getters, which divide by the multiplier, and back
        // in through the setters, which multiply. A stored value that is not a multiple of the
        // multiplier loses its remainder.
        SetIndent(Text->GetIndent());
        SetLeading(Text->GetLeading());
        SetLeftMargin(Text->GetLeftMargin());
        SetRightMargin(Text->GetRightMargin());
    }
    SetHTML(Text->HTML_);
    if (Text->Matrix_) GetMatrix().Assign(*Text->Matrix_);
    Multiline = Text->Multiline;
    NoSelect = Text->NoSelect;
    Password = Text->Password;
    OriginX_ = Text->OriginX_;
    OriginY_ = Text->OriginY_;
    PointText_ = Text->PointText_;
    ReadOnly = Text->ReadOnly;
    SetText(Text->Text_);
    SetFontHeight(Text->GetFontHeight());
    // Runs last, so the font's device flag is cleared even when the source did not use outlines.
    SetUseOutlines(Text->UseOutlines_);
    VariableName = Text->VariableName;
    WordWrap = Text->WordWrap;
    HasColor = Text->HasColor;
    if (HasColor) Color_->Assign(*Text->Color_);
    HasMaxLength_ = Text->HasMaxLength_;
    if (HasMaxLength_) SetMaxLength(Text->MaxLength_);
}

void TFlashText::WriteToStream(TBitsEngine& BE) {
    if (Dynamic_)
        WriteDynamic(BE);
    else
        WriteStatic(BE);
}

void TFlashText::WriteDynamic(TBitsEngine& BE) {
    TSWFDefineEditText Tag;
    // Without an owning movie the tag is given version 0.
    Tag.SWFVersion = Owner() ? Owner()->Version() : 0;
    Tag.CharacterID = GetCharacterID();
    // A point text gets a zero-size rectangle at its origin.
    if (PointText_)
        Tag.Bounds.SetRect(TRect{OriginX_, OriginY_, OriginX_, OriginY_});
    else
        Tag.Bounds.Assign(*Bounds_);
    Tag.AutoSize = AutoSize;
    Tag.Border = Border;
    Tag.HTML = HTML_;
    Tag.Multiline = Multiline;
    Tag.NoSelect = NoSelect;
    Tag.Password = Password;
    Tag.ReadOnly = ReadOnly;
    Tag.WordWrap = WordWrap;
    // Outlines are also used whenever the font is not a device font.
    Tag.UseOutlines = UseOutlines_ || (Font_ && !Font_->Device);
    if (Font_) {
        Tag.HasFont = true;
        Tag.FontID = Font_->GetCharacterID();
        Tag.FontHeight = FontHeight_;
    }
    if (HasColor) Tag.GetTextColor().SetRGBA(Color_->GetRGBA());
    if (HasMaxLength_) {
        Tag.HasMaxLength = true;
        // The int32 values are cut to the tag's 16-bit fields here.
        Tag.MaxLength = uint16_t(MaxLength_);
    }
    if (HasLayout_) {
        Tag.HasLayout = true;
        Tag.Align = Align_;
        Tag.LeftMargin = uint16_t(LeftMargin_);
        Tag.RightMargin = uint16_t(RightMargin_);
        Tag.Indent = uint16_t(Indent_);
        Tag.Leading = uint16_t(Leading_);
    }
    Tag.VariableName = VariableName;
    // The wide string is written only when the font needs wide codes. Otherwise the 8-bit string
    // is written. With neither string, HasText is not set and no initial text goes out.
    if (Font_ && Font_->NeedsWideCodes() && !WideText_.empty()) {
        Tag.HasText = true;
        Tag.WideInitialText = UTF8Decode(HTMLPrefix()) + WideText_ + UTF8Decode(HTMLSuffix());
    } else if (!Text_.empty()) {
        Tag.HasText = true;
        Tag.InitialText = HTMLPrefix() + Text_ + HTMLSuffix();
    }
    Tag.WriteToStream(BE);
}

void TFlashText::WriteStatic(TBitsEngine& BE) {
    // Without a font or a string, this method writes no tag at all.
    if (!Font_ || (Text_.empty() && WideText_.empty())) return;
    std::unique_ptr<TSWFDefineText> Tag;
    // Only a fully opaque colour (alpha 255) fits DefineText. Any other alpha needs DefineText2,
    // which carries RGBA.
    if (Color_->A() == 255)
        Tag = std::make_unique<TSWFDefineText>();
    else
        Tag = std::make_unique<TSWFDefineText2>();
    // Glyphs are loaded before FindChar and WrittenGlyphs are used below.
    Font_->LoadGlyphs();
    Tag->CharacterID = GetCharacterID();

    // The codes of the string: bytes of the 8-bit text, or UTF-16 units of the wide text.
    const bool UseWide = !WideText_.empty();
    std::vector<uint16_t> Codes;
    if (UseWide)
        Codes.assign(WideText_.begin(), WideText_.end());
    else
        for (unsigned char C : Text_) Codes.push_back(C);

    TRect R;
    if (PointText_) {
        // The font's extent is in units of its own size and is rescaled to FontHeight_. For
        // example, cx 600 at size 12 with FontHeight_ 240 gives a width of 12000. A size of 0
        // counts as 1 to avoid dividing by zero.
        const TSize Extent = UseWide ? Font_->GetTextExtent(WideText_) : Font_->GetTextExtent(Text_);
        const double Size = Font_->GetSize() ? Font_->GetSize() : 1;
        const int32_t Width = int32_t(Round(Extent.cx / Size * FontHeight_));
        const int32_t Height = int32_t(Round(Extent.cy / Size * FontHeight_));
        R = TRect{OriginX_, OriginY_, OriginX_ + Width, OriginY_ + Height};
        int32_t Shift = 0;
        // Align 1 shifts the box left by the full width; 2 or 3 shift it by half. With width
        // 12000, Align 2 moves Left and Right by -6000, which centres the text on the origin.
        if (Align_ == 1) Shift = -Width;
        else if (Align_ == 2 || Align_ == 3) Shift = (-Width) / 2;
        R.Left += Shift;
        R.Right += Shift;
    } else {
        R = Bounds_->GetRect();
    }
    Tag->TextBounds.SetRect(R);
    if (Matrix_) Tag->TextMatrix.Assign(*Matrix_);
    Tag->GlyphBits = 0;
    Tag->AdvanceBits = 0;

    // Glyph indexes are positions in the list of glyphs the font writes.
    const std::vector<TFlashChar*> Written = Font_->WrittenGlyphs();
    auto First = std::make_unique<TSWFTextRecord>();
    First->SetFontId(Font_->GetCharacterID());
    First->GetTextColor().SetRGBA(Color_->GetRGBA());
    First->SetTextHeight(FontHeight_);
    // The baseline is the ascent, in 1024ths of the em, scaled to the height and added to the top.
    // For example, Ascent 900 at height 240 gives Round(210.9) = 211 plus R.Top.
    First->SetYOffset(int32_t(Round(Font_->Ascent / 1024.0 * FontHeight_)) + R.Top);
    if (R.Left != 0) First->SetXOffset(R.Left);
    Tag->TextRecords.Add(std::move(First));
    // A record counts its glyphs in 8 bits: longer strings continue in further records, which
    // carry on from the pen position of the one before.
    TSWFTextRecord* Record = Tag->TextRecords.Last();
    for (uint16_t Code : Codes) {
        // A code must have a glyph, and that glyph must be among those the font writes. Otherwise
        // there is no index to give, and writing stops with EWriteError.
        TFlashChar* Glyph = Font_->FindChar(Code);
        const auto Found = std::find(Written.begin(), Written.end(), Glyph);
        if (!Glyph || Found == Written.end())
            throw EWriteError(Format("Static text %d: its font has no glyph for character %d", int(GetCharacterID()), int(Code)));
        if (Record->GlyphEntries.Count() == 255) {
            Tag->TextRecords.Add(std::make_unique<TSWFTextRecord>());
            Record = Tag->TextRecords.Last();
        }
        auto Entry = std::make_unique<TSWFGlyphEntry>();
        Entry->GlyphIndex = uint16_t(Found - Written.begin());
        // The advance is scaled like the ascent, plus the letter spacing: Advance 512 at height
        // 240 gives 120 + CharSpacing_.
        Entry->GlyphAdvance = int32_t(Round(Glyph->Advance / 1024.0 * FontHeight_)) + CharSpacing_;
        // The field widths are running maxima over every entry in every record, because the tag
        // stores a single width for all of them.
        Tag->GlyphBits = std::max(Tag->GlyphBits, GetBitsCount(Entry->GlyphIndex));
        Tag->AdvanceBits = std::max(Tag->AdvanceBits, GetSignedBitsCount(Entry->GlyphAdvance, 1));
        Record->GlyphEntries.Add(std::move(Entry));
    }
    Tag->WriteToStream(BE);
}

void TFlashText::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    // The default is dynamic, so XML text becomes an edit field unless "Dynamic" is false.
    SetDynamic(ReadXMLAttr(Node, "Dynamic", true).AsBool());
    uint8_t Align = 0;
    if (Node.HasAttribute("Align")) {
        static const char* const AlignNames[] = {"Left", "Right", "Center", "Justify"};
        const std::string Name = Node.Attributes("Align").AsString();
        // The names map to 0 Left, 1 Right, 2 Center, 3 Justify. An unknown name leaves 0.
        // SetAlign runs even without the attribute, so layout is always on for XML text.
        for (uint8_t i = 0; i < 4; ++i)
            if (SameText(Name, AlignNames[i])) Align = i;
    }
    SetAlign(Align);
    // The presence of "XMax" chooses box text. The origin is then taken from the already scaled
    // bounds, and AutoSize defaults to false instead of true.
    if (Node.HasAttribute("XMax")) {
        SetBounds(ReadXMLRect(Node));
        OriginX_ = Bounds_->XMin();
        OriginY_ = Bounds_->YMin();
        AutoSize = ReadXMLAttr(Node, "AutoSize", false).AsBool();
        PointText_ = false;
    } else {
        const TPoint Origin = ReadXMLPoint(Node, "Min");
        OriginX_ = Origin.X * GetMultiplier();
        OriginY_ = Origin.Y * GetMultiplier();
        AutoSize = ReadXMLAttr(Node, "AutoSize", true).AsBool();
        PointText_ = true;
    }
    Border = ReadXMLAttr(Node, "Border", false).AsBool();
    // Without "Color" the text keeps its default colour and an edit field writes none.
    if (Node.HasAttribute("Color")) GetColor().SetRGBA(ReadXMLColorRGBA(Node, "Color"));
    SetCharSpacing(ReadXMLAttr(Node, "CharSpacing", 0).AsInteger());
    SetIndent(ReadXMLAttr(Node, "Indent", 0).AsInteger());
    SetLeading(ReadXMLAttr(Node, "Leading", 0).AsInteger());
    SetLeftMargin(ReadXMLAttr(Node, "LeftMargin", 0).AsInteger());
    SetRightMargin(ReadXMLAttr(Node, "RightMargin", 0).AsInteger());
    SetHTML(ReadXMLAttr(Node, "HTML", false).AsBool());
    if (Node.HasAttribute("MaxLength")) SetMaxLength(Node.Attributes("MaxLength").AsInteger());
    Multiline = ReadXMLAttr(Node, "Multiline", false).AsBool();
    NoSelect = ReadXMLAttr(Node, "NoSelect", false).AsBool();
    Password = ReadXMLAttr(Node, "Password", false).AsBool();
    ReadOnly = ReadXMLAttr(Node, "ReadOnly", false).AsBool();
    WordWrap = ReadXMLAttr(Node, "WordWrap", false).AsBool();
    if (Node.HasAttribute("Variable")) VariableName = Node.Attributes("Variable").AsString();
    SetUseOutlines(ReadXMLAttr(Node, "UseOutlines", true).AsBool());
    if (Node.ChildNodes().FindNode("Matrix")) GetMatrix().SetRec(ReadXMLMatrix(Node, "Matrix"));

    TFlashMovie* Movie = Owner();
    // "FontIDStr" wins over "FontID". An unknown name or an ID outside 0–65535 leaves the text
    // without a new font.
    if (Node.HasAttribute("FontIDStr") || Node.HasAttribute("FontID")) {
        int32_t FontID = -1;
        if (Node.HasAttribute("FontIDStr"))
            FontID = Movie ? Movie->FindNamedID(Node.Attributes("FontIDStr").AsString()) : -1;
        else
            FontID = Node.Attributes("FontID").AsInteger();
        if (Movie && FontID >= 0 && FontID <= 0xFFFF) SetFont(Movie->GetFontList().FindByID(uint16_t(FontID)));
    } else if (Movie) {
        // A child "Font" is read into a font newly added to the movie, which is then the list's
        // last. Without that child, the movie's last existing font is taken.
        if (const IXMLNode FontNode = Node.ChildNodes().FindNode("Font"))
            Movie->AddFont()->ReadFromXML(FontNode, Settings);
        SetFont(Movie->GetFontList().Last());
    }
    // Layout switched on above, before the font was known, reaches the font as the API's
    // constructors pass it: the font then writes its metrics.
    if (Font_ && HasLayout_) Font_->SetHasLayout(true);
    // The default height is the font's size in units, or 12 without a font. Either value passes
    // through SetFontHeight's scaling.
    if (Node.HasAttribute("Height"))
        SetFontHeight(Node.Attributes("Height").AsInteger());
    else
        SetFontHeight(Font_ ? Font_->GetSizeInUnits() : 12);

    if (const IXMLNode Value = Node.ChildNodes().FindNode("Value")) {
        const IXMLNodeList Children = Value.ChildNodes();
        // A lone CDATA child is taken verbatim. Otherwise the node's text is used.
        const bool OneCData = Children.Count() == 1 && Children[0].NodeType() == TNodeType::ntCData;
        const std::u16string Wide = UTF8Decode(OneCData ? Children[0].Text() : Value.Text());
        SetWideText(Wide);
        // Both forms of the string are kept, as the API's constructors keep them, so that an edit
        // field whose font needs no wide codes (or that has no font) still writes its text.
        SetText(WideToAnsi(Wide));
    }
    // Placing runs last, after the text is complete.
    if (Node.HasAttribute("Depth") && Movie) Movie->PlaceObject(this, uint16_t(Node.Attributes("Depth").AsInteger()));
}

// ---------------------------------------------------------------------------------------------
// The movie's text factories

namespace {
TFlashText* AddTextObject(TFlashMovie& Movie, std::unique_ptr<TFlashText> Text) {
    // The raw pointer is taken before the move. The movie then owns the object, and the text list
    // only refers to it.
    TFlashText* Result = Text.get();
    Movie.AddObject(std::move(Text), true);
    Movie.GetTextList().Add(Result);
    return Result;
}
}  // namespace

TFlashText* TFlashMovie::AddText() { return AddTextObject(*this, std::make_unique<TFlashText>(this)); }

TFlashText* TFlashMovie::AddText(const std::u16string& Text, uint32_t Color, TFlashFont* Font, const TPoint& Origin,
                                 uint8_t Align) {
    return AddTextObject(*this, std::make_unique<TFlashText>(this, Text, Color, Font, Origin, Align));
}

TFlashText* TFlashMovie::AddText(const std::u16string& Text, uint32_t Color, TFlashFont* Font, const TRect& Bounds) {
    return AddTextObject(*this, std::make_unique<TFlashText>(this, Text, Color, Font, Bounds));
}

TFlashText* TFlashMovie::AddDynamicText(const std::string& VarName, const std::u16string& Text, uint32_t Color,
                                        TFlashFont* Font, const TRect& Bounds) {
    TFlashText* Result = AddText(Text, Color, Font, Bounds);
    // SetDynamic moves the font's use count from static to dynamic. Usage also records the dynamic
    // use on the font itself.
    Result->SetDynamic(true);
    if (Font) Font->Usage |= TFlashFont::useDynamic;
    Result->VariableName = VarName;
    return Result;
}
