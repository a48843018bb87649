// XML descriptions of fonts and texts: each element is compared with the same object built through
// the API, down to the tag bytes both write; missing required attributes raise.
#include <gtest/gtest.h>

#include <string>

#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsTexts.h"
#include "movie/tests/FontTestUtil.h"
#include "movie/tests/MovieTestObjects.h"
#include "rtl/SysUtils.h"
#include "swf/SWFXMLTools.h"
#include "testsupport/TestSupport.h"

using namespace fonttest;

namespace {

using Records = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Parses Xml and lets Obj read its document element.
void ReadXML(TBasedSWFObject& Obj, const std::string& Xml, TXMLReadWriteSettings* Settings = nullptr) {
    TXMLDocument Doc;
    Doc.LoadFromXML(Xml);
    // Own keeps default settings and is used only when the caller passes none, so BaseDir and the
    // other options stay at their defaults for most tests.
    TXMLReadWriteSettings Own;
    Obj.ReadFromXML(Doc.DocumentElement(), Settings ? *Settings : Own);
}

// The font is added to the movie before it is read, so it already holds the movie's next character
// ID (1 for the first font) unless the XML gives an ID.
TFlashFont* XMLFont(TFlashMovie& Movie, const std::string& Xml) {
    TFlashFont* Font = Movie.AddFont();
    ReadXML(*Font, Xml);
    return Font;
}

// Builds through the API the font an XML element should produce. Size is in the units of the XML
// Size attribute, so 12 gives GetSize() 240.
TFlashFont* APIFont(TFlashMovie& Movie, const std::string& Name, uint16_t Size, bool Bold, bool Italic, bool Device) {
    TFlashFont* Font = Movie.AddFont();
    Font->Name = Name;
    Font->SetSize(Size);
    Font->Bold = Bold;
    Font->Italic = Italic;
    Font->Device = Device;
    Font->LanguageCode = 1;   // the XML defaults
    Font->Encoding = TFlashFont::encUnicode;
    return Font;
}

// Restores the process-wide unit scale after a test that changes it.
struct UnitScale {
    // Saves the current XMLUnitScale before overwriting it, so the destructor restores it even
    // when an expectation inside the test fails.
    explicit UnitScale(uint8_t Scale) : Saved(XMLUnitScale) { XMLUnitScale = Scale; }
    ~UnitScale() { XMLUnitScale = Saved; }
    uint8_t Saved;
};

}  // namespace

TEST(FlashFontXML, SystemFontMatchesAPI) {
    struct Case {
        const char* Xml;
        const char* Name;
        uint16_t Size;
        bool Bold, Italic, Device;
    };
    const Case Cases[] = {
        {R"(<Font Name="Liberation Sans" Size="12" Device="false"/>)", "Liberation Sans", 12, false, false, false},
        {R"(<Font Name="DejaVu Sans" Size="20" Bold="true" Italic="true" Device="false"/>)", "DejaVu Sans", 20, true, true, false},
        {R"(<Font Name="Liberation Serif" Size="9" Bold="1"/>)", "Liberation Serif", 9, true, false, true},
    };
    // Each case builds two separate movies, so both fonts get character ID 1 and their written
    // records can be compared byte for byte.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Xml);
        TFlashMovie FromXML(0, 0, 400, 300, 12, true), FromAPI(0, 0, 400, 300, 12, true);
        TFlashFont* A = XMLFont(FromXML, C.Xml);
        // The third case omits Device, so the API font passes true: an element without Device
        // gives a device font. Bold="1" is read as true.
        TFlashFont* B = APIFont(FromAPI, C.Name, C.Size, C.Bold, C.Italic, C.Device);
        EXPECT_EQ(A->Name, C.Name);
        // GetSize is in twips, twenty per XML unit, so Size 12 gives 240.
        EXPECT_EQ(A->GetSize(), C.Size * 20);
        EXPECT_EQ(A->Bold, C.Bold);
        EXPECT_EQ(A->Italic, C.Italic);
        EXPECT_EQ(A->Device, C.Device);
        // The same characters go into both fonts, so the compared records include glyph data.
        A->AddChars("Hag");
        B->AddChars("Hag");
        const Records Written = WrittenRecords(*A);
        EXPECT_EQ(Written, WrittenRecords(*B));
        // The written font record is parsed back as a DefineFont2 tag, to check the flags and the
        // name as a reader sees them.
        auto Tag = WriteAndRead<TSWFDefineFont2>(*A, 48);
        ASSERT_TRUE(Tag);
        // Embedded glyphs for a non-device font only.
        EXPECT_EQ(Tag->CodeTable.size(), C.Device ? 0u : 3u);
        EXPECT_EQ(Tag->FontFlagsBold, C.Bold);
        EXPECT_EQ(Tag->FontName, C.Name);
    }
}

TEST(FlashFontXML, DefaultsAndEncodingNames) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    // An empty element gives every default: a device font named Arial, 240 twips (12 units),
    // neither bold nor italic, language 1, Unicode, and ID 1 as the movie's first font.
    TFlashFont* Font = XMLFont(Movie, "<Font/>");
    EXPECT_TRUE(Font->Device);
    EXPECT_EQ(Font->Name, "Arial");
    EXPECT_EQ(Font->GetSize(), 240);
    EXPECT_FALSE(Font->Bold);
    EXPECT_FALSE(Font->Italic);
    EXPECT_EQ(Font->LanguageCode, 1);
    EXPECT_EQ(Font->Encoding, TFlashFont::encUnicode);
    EXPECT_EQ(Font->GetCharacterID(), 1);

    // Encoding names match without regard to case ("shiftjis"), and the ID attribute replaces the
    // ID the movie would assign.
    for (const auto& [Type, Encoding] : {std::pair{"ANSI", TFlashFont::encANSI}, std::pair{"shiftjis", TFlashFont::encShiftJIS},
                                         std::pair{"Unicode", TFlashFont::encUnicode}}) {
        SCOPED_TRACE(Type);
        TFlashFont* F = XMLFont(Movie, std::string("<Font EncodingType=\"") + Type + "\" LanguageCode=\"3\" ID=\"40\"/>");
        EXPECT_EQ(F->Encoding, Encoding);
        EXPECT_EQ(F->LanguageCode, 3);
        EXPECT_EQ(F->GetCharacterID(), 40);
    }
}

TEST(FlashFontXML, BadValuesRaise) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    EXPECT_THROW(XMLFont(Movie, R"(<Font Size="big"/>)"), EVariantTypeCastError);
    EXPECT_THROW(XMLFont(Movie, R"(<Font Bold="maybe"/>)"), EVariantTypeCastError);
    // 4000 pixels do not fit the 16-bit size in twips.
    EXPECT_THROW(XMLFont(Movie, R"(<Font Size="4000"/>)"), EConvertError);
    // A File that cannot be opened fails with the stream's open error instead of falling back to
    // the named family.
    EXPECT_THROW(XMLFont(Movie, R"(<Font File="no-such-font.dat"/>)"), EFOpenError);
}

TEST(FlashFontXML, UnknownFamilyFallsBackAsFontconfigDecides) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    // Both the font and FreeTypeAdvance resolve the unknown family through fontconfig, so the
    // glyph's advance must equal that of whatever font fontconfig picks for the name, not a fixed
    // value.
    TFlashFont* Font = XMLFont(Movie, R"(<Font Name="No Such Family Xq" Device="false"/>)");
    Font->AddChars("W");
    // LoadGlyphs builds the outlines now, so the advance and the shape records can be read before
    // anything is written.
    Font->LoadGlyphs();
    ASSERT_EQ(Font->GetCharCount(), 1);
    EXPECT_EQ(Font->GetChar(0)->Advance, FreeTypeAdvance("No Such Family Xq", 'W'));
    EXPECT_GT(Font->GetChar(0)->GetShapeRecords().Count(), 0);
}

// A DefineFont2 element (SWFFormat) and a bare DefineFont2 body in a file both give the glyphs of
// the font that wrote them.
TEST(FlashFontXML, GlyphsFromDefineFont2ElementAndFile) {
    TFlashMovie Source(0, 0, 400, 300, 12, true);
    // The source is a non-device ANSI font with layout and the glyphs of "Hi". Its single written
    // record is the expected output for both inputs below.
    TFlashFont* Original = APIFont(Source, "Liberation Sans", 12, false, false, false);
    Original->Encoding = TFlashFont::encANSI;
    Original->AddChars("Hi");
    Original->SetHasLayout(true);
    const Records Written = WrittenRecords(*Original);
    ASSERT_EQ(Written.size(), 1u);
    auto Tag = WriteAndRead<TSWFDefineFont2>(*Original, 48);
    ASSERT_TRUE(Tag);

    TXMLDocument Doc;
    IXMLNode Element = Doc.AddChild("DefineFont2");
    TXMLReadWriteSettings Settings;
    // The element is written by the DefineFont2 tag itself and flagged with SWFFormat. It is the
    // first of the two inputs the loop reads.
    Tag->WriteToXML(Element, Settings);
    Element.SetAttribute("SWFFormat", true);

    testsupport::TempDir Dir;
    {
        // The second input is the raw record body in a file. The braces close the stream before
        // the font reads the file.
        TFileStream File(Dir.File("font.dat"), fmCreate);
        File.WriteBuffer(Written[0].second.data(), int64_t(Written[0].second.size()));
    }
    // File attributes are resolved against BaseDir, so "font.dat" finds the file in the temporary
    // directory.
    Settings.BaseDir = Dir.Path();

    for (const std::string& Xml : {Doc.SaveToXML(), std::string(R"(<Font Name="Liberation Sans" File="font.dat"/>)")}) {
        SCOPED_TRACE(Xml.substr(0, 80));
        TFlashMovie Movie(0, 0, 400, 300, 12, true);
        TFlashFont* Font = Movie.AddFont();
        ReadXML(*Font, Xml, &Settings);
        // Both inputs must give back the two glyphs and the layout flag of the source font.
        ASSERT_EQ(Font->GetCharCount(), 2);
        EXPECT_TRUE(Font->GetHasLayout());
        // Loaded glyphs are written once something uses them again.
        Font->Device = false;
        Font->Encoding = TFlashFont::encANSI;
        Font->AddChars("Hi");
        EXPECT_EQ(WrittenRecords(*Font), Written);
    }
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

// The records a text and its font write, text first.
Records TextAndFont(TFlashText& Text) {
    // The text's records come first, then its font's, so a text built from XML and one built
    // through the API are compared with their fonts included.
    Records Result = WrittenRecords(Text);
    for (auto& R : WrittenRecords(*Text.GetFont())) Result.push_back(R);
    return Result;
}

}  // namespace

TEST(FlashTextXML, StaticPointTextsMatchAPI) {
    struct Case {
        const char* AlignName;
        uint8_t Align;
    };
    // A null name leaves out the Align attribute, which must then give alignment 0. The other
    // names show that the match ignores case ("center").
    for (const Case C : {Case{nullptr, 0}, Case{"Right", 1}, Case{"center", 2}, Case{"Justify", 3}}) {
        SCOPED_TRACE(int(C.Align));
        const std::string AlignAttr = C.AlignName ? std::string(" Align=\"") + C.AlignName + "\"" : "";
        TFlashMovie FromXML(0, 0, 400, 300, 12, true), FromAPI(0, 0, 400, 300, 12, true);
        XMLFont(FromXML, R"(<Font Name="Liberation Sans" Size="12" Device="false"/>)");
        TFlashText* A = FromXML.AddText();
        // FontID="1" refers to the font added just above, the movie's first.
        ReadXML(*A, "<Text Dynamic=\"false\" XMin=\"100\" YMin=\"50\" Color=\"#FF0000\" FontID=\"1\"" + AlignAttr +
                        "><Value>Hello</Value></Text>");
        TFlashFont* Font = APIFont(FromAPI, "Liberation Sans", 12, false, false, false);
        TFlashText* B = FromAPI.AddText(u"Hello", 0xFF0000FF, Font, TPoint{100, 50}, C.Align);

        EXPECT_EQ(A->GetFont(), FromXML.GetFontList().Items(0));
        // The origin is stored in twips: 100 units times 20 gives 2000.
        EXPECT_EQ(A->GetOrigin().X, 2000);
        EXPECT_EQ(A->GetAlign(), C.Align);
        EXPECT_EQ(A->GetText(), "Hello");
        EXPECT_EQ(A->GetWideText(), u"Hello");
        // With no Height attribute, the text takes its font's size, 12.
        EXPECT_EQ(A->GetFontHeight(), 12);
        const Records Written = TextAndFont(*A);
        EXPECT_EQ(Written, TextAndFont(*B));
        EXPECT_EQ(Written[0].first, 11);   // DefineText
    }
}

TEST(FlashTextXML, StaticTextInBoundsTranslucentAndScaled) {
    // Bounds in XML units: with 20 twips per unit in a twips movie, 5 units are 100 twips.
    UnitScale Scale(20);
    // The last constructor argument false makes these twips movies, so a scale of 20 turns each
    // XML unit into 20 twips.
    TFlashMovie FromXML(0, 0, 8000, 6000, 12, false), FromAPI(0, 0, 8000, 6000, 12, false);
    XMLFont(FromXML, R"(<Font Name="DejaVu Sans" Size="240" Device="false"/>)");
    TFlashText* A = FromXML.AddText();
    // Each bound is multiplied by 20: XMin 5 gives 100, YMin 10 gives 200, XMax 100 gives 2000 and
    // YMax 30 gives 600, the rectangle B is given. Height overrides the font's 240, and CDATA
    // keeps "ë" as a single character.
    ReadXML(*A, R"(<Text Dynamic="false" XMin="5" YMin="10" XMax="100" YMax="30" Color="#80102030" CharSpacing="7" Height="300"><Value><![CDATA[Zoë]]></Value></Text>)");
    TFlashFont* Font = APIFont(FromAPI, "DejaVu Sans", 240, false, false, false);
    TFlashText* B = FromAPI.AddText(u"Zoë", 0x80302010, Font, TRect{100, 200, 2000, 600});
    B->SetAlign(0);
    B->SetCharSpacing(7);
    B->SetFontHeight(300);

    EXPECT_EQ(A->GetBounds().GetRect(), (TRect{100, 200, 2000, 600}));
    EXPECT_EQ(A->GetWideText(), u"Zoë");
    // Giving XMax and YMax makes a text with fixed bounds, so AutoSize stays off.
    EXPECT_FALSE(A->AutoSize);
    const Records Written = TextAndFont(*A);
    EXPECT_EQ(Written, TextAndFont(*B));
    EXPECT_EQ(Written[0].first, 33);   // DefineText2 for the translucent colour
}

TEST(FlashTextXML, EditTextMatchesAPI) {
    TFlashMovie FromXML(0, 0, 400, 300, 12, true), FromAPI(0, 0, 400, 300, 12, true);
    // There is no Device attribute, so this is a device font, matched by Device true in APIFont
    // below. Bold produces the <b> in the edit text's HTML.
    XMLFont(FromXML, R"(<Font Name="Liberation Sans" Size="14" Bold="true"/>)");
    TFlashText* A = FromXML.AddText();
    // The element has no Dynamic attribute, yet the text reads as dynamic, as checked below. Align
    // "Center" maps to 2, as B's SetAlign(2) shows.
    ReadXML(*A, R"(<Text XMin="10" YMin="20" XMax="110" YMax="60" Align="Center" Color="#0000FF" HTML="true"
                    Variable="v" MaxLength="30" Border="true" Multiline="true" WordWrap="true" Password="true"
                    LeftMargin="2" RightMargin="3" Indent="4" Leading="5" UseOutlines="false">
                    <Matrix X="7" Y="8"/><Value>Hi</Value></Text>)");
    TFlashFont* Font = APIFont(FromAPI, "Liberation Sans", 14, true, false, true);
    TFlashText* B = FromAPI.AddText(u"Hi", 0xFFFF0000, Font, TRect{10, 20, 110, 60});
    B->SetDynamic(true);
    B->VariableName = "v";
    B->SetHTML(true);
    B->SetMaxLength(30);
    B->Border = B->Multiline = B->WordWrap = B->Password = true;
    B->SetAlign(2);
    B->SetLeftMargin(2);
    B->SetRightMargin(3);
    B->SetIndent(4);
    B->SetLeading(5);
    B->GetColor();

    EXPECT_TRUE(A->GetDynamic());
    EXPECT_EQ(A->MinVersion(), 4);
    EXPECT_EQ(A->GetLeading(), 5);
    EXPECT_EQ(A->GetMatrix().GetRec().TranslateX, 7);
    EXPECT_EQ(TextAndFont(*A), TextAndFont(*B));
    auto Tag = WriteAndRead<TSWFDefineEditText>(*A, 37);
    ASSERT_TRUE(Tag);
    EXPECT_EQ(Tag->VariableName, "v");
    EXPECT_EQ(Tag->MaxLength, 30);
    // Bounds of 10, 20, 110 and 60 units come out in twips, each multiplied by 20.
    EXPECT_EQ(Tag->Bounds.GetRect(), (TRect{200, 400, 2200, 1200}));
    // The initial text may be stored narrow as UTF-8 or wide. Either way it is the HTML that the
    // font name and the bold flag build around "Hi".
    EXPECT_EQ(Tag->WideInitialText.empty() ? UTF8Decode(Tag->InitialText) : Tag->WideInitialText,
              u"<font face=\"Liberation Sans\"><b>Hi</b></font>");
}

TEST(FlashTextXML, FontReferences) {
    movietest::TTestMovie Movie;
    // BeginNamedIDs lets fonts be registered by IDStr, so texts can refer to them with FontIDStr.
    Movie.BeginNamedIDs();
    TFlashFont* Named = XMLFont(Movie, R"(<Font IDStr="body" Name="DejaVu Sans"/>)");
    TFlashFont* Second = XMLFont(Movie, R"(<Font Name="Liberation Mono"/>)");

    struct Case {
        const char* Xml;
        std::string Name;   // of the font the text uses; empty for none
    };
    // FontIDStr matches without regard to case. A name that matches nothing leaves the text
    // without a font, and its height then falls back to 12. A nested Font element adds a new font
    // to the movie, and the text uses it.
    const Case Cases[] = {
        {R"(<Text XMin="0" YMin="0" FontIDStr="BODY"/>)", "DejaVu Sans"},
        {R"(<Text XMin="0" YMin="0" FontID="1"/>)", "DejaVu Sans"},
        {R"(<Text XMin="0" YMin="0"/>)", "Liberation Mono"},   // the movie's last font
        {R"(<Text XMin="0" YMin="0" FontIDStr="nobody"/>)", ""},
        {R"(<Text XMin="0" YMin="0"><Font Name="Liberation Serif" Size="30"/></Text>)", "Liberation Serif"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Xml);
        TFlashText* Text = Movie.AddText();
        ReadXML(*Text, C.Xml);
        EXPECT_EQ(Text->GetFont() ? Text->GetFont()->Name : "", C.Name);
        EXPECT_EQ(Text->GetFontHeight(), Text->GetFont() ? Text->GetFont()->GetSizeInUnits() : 12);
    }
    // Only the nested Font element added a font: the two from above plus one, the last of size 30.
    EXPECT_EQ(Movie.GetFontList().Count(), 3);
    EXPECT_EQ(Movie.GetFontList().Last()->GetSizeInUnits(), 30);
    EXPECT_EQ(Named->GetCharacterID(), 1);
    EXPECT_EQ(Second->GetCharacterID(), 2);
}

TEST(FlashTextXML, DepthPlacesTheText) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    XMLFont(Movie, R"(<Font Name="Liberation Sans"/>)");
    TFlashText* Text = Movie.AddText();
    // Depth makes reading also add a place object for the text at that depth, as the movie's last
    // object.
    ReadXML(*Text, R"(<Text XMin="1" YMin="2" Depth="9"><Value>x</Value></Text>)");
    EXPECT_EQ(Movie.MaxDepth(), 9);
    auto* Place = dynamic_cast<TFlashPlaceObject*>(Movie.GetObjectList().Last());
    ASSERT_TRUE(Place);
    EXPECT_EQ(Place->PlacedObject(), Text);
}

TEST(FlashTextXML, MissingRequiredAttributesRaise) {
    // Each element lacks a required coordinate or holds a value that cannot be converted, and all
    // of them fail with the same variant cast error.
    for (const char* Xml : {
             R"(<Text YMin="0"/>)",                      // a point text needs XMin and YMin
             R"(<Text XMin="0"/>)",
             R"(<Text XMin="0" YMin="0" XMax="10"/>)",   // bounds need YMax
             R"(<Text XMin="0" YMin="0" Height="tall"/>)",
             R"(<Text XMin="0" YMin="0" Dynamic="sometimes"/>)",
         }) {
        SCOPED_TRACE(Xml);
        // A fresh movie per case keeps each read apart from the others.
        TFlashMovie Movie(0, 0, 400, 300, 12, true);
        TFlashText* Text = Movie.AddText();
        EXPECT_THROW(ReadXML(*Text, Xml), EVariantTypeCastError);
    }
}
