#include "swf/SWFObjectsTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/tests/FontTextTestSupport.h"

using namespace fonttext;

namespace {

void AddGlyph(TSWFTextRecord& record, uint16_t index, int32_t advance) {
    auto entry = std::make_unique<TSWFGlyphEntry>();
    entry->GlyphIndex = index;
    entry->GlyphAdvance = advance;
    record.GlyphEntries.Add(std::move(entry));
}

// The bit fields of the rows below, worked out from the layouts:
//   bounds (0, 0, 1000, 300): NBits 11; (-20, 0, 500, 400): NBits 10; (0, 0, 2000, 400): NBits 12.
//   matrix without scale, skew or translation: 0, 0, NTranslateBits 0 -> one byte 00;
//   translation (100, 200): 0, 0, NTranslateBits 9, 100 and 200 in 9 bits.
std::vector<TagRow> TextRows() {
    return {
        // One record: font 1, height 240; glyphs (3, 120) and (5, -10) in 3 + 8 bits.
        Row<TSWFDefineText>(
            "DefineText", 1,
            [](TSWFDefineText& t) {
                t.CharacterID = 1;
                t.TextBounds.SetRect(Rect(0, 0, 1000, 300));
                t.GlyphBits = 3;
                t.AdvanceBits = 8;
                auto record = std::make_unique<TSWFTextRecord>();
                record->SetFontId(1);
                record->SetTextHeight(240);
                AddGlyph(*record, 3, 120);
                AddGlyph(*record, 5, -10);
                t.TextRecords.Add(std::move(record));
            },
            Record(11, {0x01, 0x00, 0x58, 0x00, 0x7D, 0x00, 0x00, 0x96, 0x00, 0x00, 0x03, 0x08,
                        0x88, 0x01, 0x00, 0xF0, 0x00, 0x02, 0x6F, 0x17, 0xD8, 0x00}),
            1),
        // Every field of a record: font 2, RGBA colour, x -20, y 100, height 400; glyph (1, 200) in
        // 1 + 9 bits.
        Row<TSWFDefineText2>(
            "DefineText2", 3,
            [](TSWFDefineText2& t) {
                t.CharacterID = 2;
                t.TextBounds.SetRect(Rect(-20, 0, 500, 400));
                t.TextMatrix.SetTranslate(100, 200);
                t.GlyphBits = 1;
                t.AdvanceBits = 9;
                auto record = std::make_unique<TSWFTextRecord>();
                record->SetFontId(2);
                record->GetTextColor().SetRGBA(MakeSWFRGBA(0xFF, 0x00, 0x00, 0x80));
                record->SetXOffset(-20);
                record->SetYOffset(100);
                record->SetTextHeight(400);
                AddGlyph(*record, 1, 200);
                t.TextRecords.Add(std::move(record));
            },
            Record(33, {0x02, 0x00, 0x57, 0xD8, 0xFA, 0x00, 0x0C, 0x80, 0x12, 0x64, 0x64, 0x00, 0x01, 0x09,
                        0x8F, 0x02, 0x00, 0xFF, 0x00, 0x00, 0x80, 0xEC, 0xFF, 0x64, 0x00, 0x90, 0x01,
                        0x01, 0xB2, 0x00, 0x00}),
            3),
        // An RGB colour in three bytes; two glyphs of index 0 hold only their 7-bit advances.
        Row<TSWFDefineText>(
            "DefineText with a colour and glyph index 0", 1,
            [](TSWFDefineText& t) {
                t.CharacterID = 3;
                t.GlyphBits = 0;
                t.AdvanceBits = 7;
                auto record = std::make_unique<TSWFTextRecord>();
                record->GetTextColor().SetRGB(MakeSWFRGB(0x11, 0x22, 0x33));
                AddGlyph(*record, 0, 60);
                AddGlyph(*record, 0, 60);
                t.TextRecords.Add(std::move(record));
            },
            Record(11, {0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x84, 0x11, 0x22, 0x33, 0x02, 0x78, 0xF0, 0x00}), 1),
        // Flags: HasText, WordWrap, ReadOnly, HasTextColor, HasMaxLength, HasFont; AutoSize,
        // HasLayout, Border, UseOutlines. Font 1 at 320; colour; max 20; align center, margins 10
        // and 20, indent 5, leading 40; variable "v"; text "Hi é" in UTF-8.
        Row<TSWFDefineEditText>(
            "DefineEditText without a font class", 8,
            [](TSWFDefineEditText& t) {
                t.CharacterID = 4;
                t.Bounds.SetRect(Rect(0, 0, 2000, 400));
                t.HasText = true;
                t.WordWrap = true;
                t.ReadOnly = true;
                t.GetTextColor().SetRGBA(MakeSWFRGBA(0x10, 0x20, 0x30, 0xFF));
                t.HasMaxLength = true;
                t.MaxLength = 20;
                t.HasFont = true;
                t.FontID = 1;
                t.FontHeight = 320;
                t.AutoSize = true;
                t.HasLayout = true;
                t.Align = 2;
                t.LeftMargin = 10;
                t.RightMargin = 20;
                t.Indent = 5;
                t.Leading = 40;
                t.Border = true;
                t.UseOutlines = true;
                t.VariableName = "v";
                t.InitialText = "Hi \xC3\xA9";
            },
            Record(37, {0x04, 0x00, 0x60, 0x00, 0x3E, 0x80, 0x00, 0x0C, 0x80, 0xCF, 0x69, 0x01, 0x00,
                        0x40, 0x01, 0x10, 0x20, 0x30, 0xFF, 0x14, 0x00, 0x02, 0x0A, 0x00, 0x14, 0x00,
                        0x05, 0x00, 0x28, 0x00, 'v', 0x00, 'H', 'i', ' ', 0xC3, 0xA9, 0x00}),
            6),
        // SWF 9: HasFontClass (0x80 of the second flag byte), the class after the font id.
        Row<TSWFDefineEditText>(
            "DefineEditText with a font class", 9,
            [](TSWFDefineEditText& t) {
                t.CharacterID = 5;
                t.HasFont = true;
                t.FontID = 1;
                t.FontHeight = 240;
                t.HasFontClass = true;
                t.FontClass = "Font1";
            },
            Record(37, Bytes{0x05, 0x00, 0x00, 0x01, 0x80, 0x01, 0x00} + ToBytes("Font1") +
                           Bytes{0x00, 0xF0, 0x00, 0x00}),
            9),
        // UseFlashType 1 and GridFit 2 in one byte (0x50); thickness 0.5, sharpness -1.
        Row<TSWFCSMTextSettings>(
            "CSMTextSettings", 8,
            [](TSWFCSMTextSettings& t) {
                t.TextID = 3;
                t.UseFlashType = 1;
                t.GridFit = 2;
                t.Thickness = 0.5f;
                t.Sharpness = -1.0f;
            },
            Record(74, {0x03, 0x00, 0x50, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x00}), 8),
    };
}

}  // namespace

TEST(TextTags, WriterEncodesEachRow) {
    CheckWriter(TextRows());
}

TEST(TextTags, ReaderDecodesEachRow) {
    CheckReader(TextRows());
}

TEST(TextTags, AssignCopiesEveryField) {
    CheckAssign(TextRows());
}

// The XML reader computes the bit widths of the glyph fields itself, so this also checks them.
TEST(TextTags, XMLRoundTripKeepsEveryRow) {
    CheckXMLRoundTrip(TextRows());
}

TEST(TextTags, XMLForm) {
    auto rows = TextRows();
    EXPECT_EQ(XMLOf(*rows[1].make()),
              "<DefineText2 ID=\"2\" XMin=\"-20\" XMax=\"500\" YMax=\"400\"><Matrix X=\"100\" Y=\"200\"/>"
              "<TextRecord FontID=\"2\" Color=\"#80FF0000\" X=\"-20\" Y=\"100\" Height=\"400\">"
              "<Glyph Index=\"1\" Advance=\"200\"/></TextRecord></DefineText2>");
    EXPECT_EQ(XMLOf(*rows[3].make()),
              "<DefineEditText ID=\"4\" XMax=\"2000\" YMax=\"400\" AutoSize=\"True\" WordWrap=\"True\" "
              "ReadOnly=\"True\" Border=\"True\" UseOutlines=\"True\" FontID=\"1\" Height=\"320\" "
              "Color=\"#FF102030\" MaxLength=\"20\" Variable=\"v\"><Layout Align=\"Center\" LeftMargin=\"10\" "
              "RightMargin=\"20\" Indent=\"5\" Leading=\"40\"/><Value><![CDATA[Hi \xC3\xA9]]></Value>"
              "</DefineEditText>");
    EXPECT_EQ(XMLOf(*rows[5].make()),
              "<CSMTextSettings ID=\"3\" UseFlashType=\"1\" GridFit=\"2\" Thickness=\"0.5\" Sharpness=\"-1\"/>");
}

// ---------------------------------------------------------------------------------------------
// Static texts

TEST(TextTags, XMLGivesTheBitWidthsTheGlyphsNeed) {
    TSWFDefineText text;
    ReadXMLText(text, "<DefineText ID=\"1\" XMax=\"10\" YMax=\"10\"><TextRecord FontID=\"1\" Height=\"240\">"
                      "<Glyph Index=\"3\" Advance=\"120\"/><Glyph Index=\"5\" Advance=\"-10\"/></TextRecord>"
                      "<Other/></DefineText>");
    EXPECT_EQ(text.GlyphBits, 3);
    EXPECT_EQ(text.AdvanceBits, 8);
    ASSERT_EQ(text.TextRecords.Count(), 1);
    EXPECT_TRUE(text.GetTextRecord(0)->HasFont);
    EXPECT_FALSE(text.GetTextRecord(0)->HasXOffset);
    const Bytes body = WriteBody(text);
    // The record starts with 0x88 (type bit and HasFont); the body ends with the end byte.
    EXPECT_EQ(body[body.size() - 10], 0x88);
    EXPECT_EQ(body.back(), 0x00);

    // Every child of a record is a glyph, whatever its name; "Index" and "Advance" are required.
    TSWFDefineText missing;
    EXPECT_THROW(ReadXMLText(missing, "<DefineText ID=\"1\" XMax=\"1\" YMax=\"1\"><TextRecord><G Index=\"1\"/>"
                                      "</TextRecord></DefineText>"),
                 EVariantTypeCastError);
}

TEST(TextTags, RecordsThatDoNotFitAreRefused) {
    TSWFDefineText text;
    text.GlyphBits = 2;
    text.AdvanceBits = 4;
    auto record = std::make_unique<TSWFTextRecord>();
    AddGlyph(*record, 3, -8);   // the largest values of 2 and 4 bits
    text.TextRecords.Add(std::move(record));
    EXPECT_NO_THROW(WriteBody(text));
    AddGlyph(*text.GetTextRecord(0), 4, 0);
    EXPECT_THROW(WriteBody(text), EWriteError);
    text.GetTextRecord(0)->GlyphEntries.Delete(1);
    AddGlyph(*text.GetTextRecord(0), 0, 8);
    EXPECT_THROW(WriteBody(text), EWriteError);

    // GlyphCount is one byte.
    TSWFDefineText longText;
    auto longRecord = std::make_unique<TSWFTextRecord>();
    for (int i = 0; i < 256; ++i) AddGlyph(*longRecord, 0, 0);
    longText.TextRecords.Add(std::move(longRecord));
    EXPECT_THROW(WriteBody(longText), EWriteError);
}

TEST(TextTags, MalformedBodiesRaiseTheTagsError) {
    auto text = [] { return std::make_unique<TSWFDefineText>(); };
    const MalformedBody cases[] = {
        // 255 glyphs of 16 + 16 bits in two bytes.
        {"DefineText", text, {0x01, 0x00, 0x00, 0x00, 0x10, 0x10, 0x80, 0xFF, 0x00, 0x00}},
        // No end byte after the records.
        {"DefineText", text, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
        // A colour cut short.
        {"DefineText2", [] { return std::make_unique<TSWFDefineText2>(); },
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x84, 0xFF, 0x00}},
        // HasFont without the font id.
        {"DefineEditText", [] { return std::make_unique<TSWFDefineEditText>(); }, {0x01, 0x00, 0x00, 0x01, 0x00}},
        {"CSMTextSettings", [] { return std::make_unique<TSWFCSMTextSettings>(); }, {0x03, 0x00, 0x50, 0x00}},
    };
    CheckMalformedBodies(cases);
}

// ---------------------------------------------------------------------------------------------
// Edit texts

TEST(TextTags, FontClassOnlyFromSWF9On) {
    TSWFDefineEditText edit;
    edit.SWFVersion = 8;
    edit.AutoSize = true;
    edit.FontClass = "Font1";
    // Flags 0, 0x40 (AutoSize); no class; empty variable name.
    EXPECT_EQ(WriteBody(edit), (Bytes{0x00, 0x00, 0x00, 0x00, 0x40, 0x00}));
    EXPECT_FALSE(edit.HasFontClass);
    EXPECT_EQ(edit.MinVersion(), 6);
    edit.SWFVersion = 9;
    EXPECT_EQ(WriteBody(edit), (Bytes{0x00, 0x00, 0x00, 0x00, 0xC0} + ToBytes("Font1") + Bytes{0x00, 0x00}));
    EXPECT_TRUE(edit.HasFontClass);
    EXPECT_EQ(edit.MinVersion(), 9);

    // Read as SWF 8, the bit is not a font class: the class bytes become the variable name.
    const Bytes body = {0x00, 0x00, 0x00, 0x00, 0x80, 'F', 0x00, 0x00};
    TSWFDefineEditText old;
    old.SWFVersion = 8;
    ReadBody(old, body);
    EXPECT_FALSE(old.HasFontClass);
    EXPECT_EQ(old.VariableName, "F");
    TSWFDefineEditText v9;
    v9.SWFVersion = 9;
    ReadBody(v9, body);
    EXPECT_TRUE(v9.HasFontClass);
    EXPECT_EQ(v9.FontClass, "F");
    EXPECT_EQ(v9.VariableName, "");
}

TEST(TextTags, WideInitialTextIsEncodedOnce) {
    for (bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML" : "plain");
        TSWFDefineEditText edit;
        edit.SWFVersion = 7;
        edit.HTML = html;
        edit.HasText = true;
        edit.WideInitialText = u"\u00E9";
        const Bytes body = WriteBody(edit);
        const Bytes tail(body.end() - 3, body.end());
        EXPECT_EQ(tail, (Bytes{0xC3, 0xA9, 0x00}));
        // Read back, the text is the UTF-8 bytes; every rewrite writes those bytes again.
        TSWFDefineEditText read;
        read.SWFVersion = 7;
        ReadBody(read, body);
        EXPECT_EQ(read.InitialText, "\xC3\xA9");
        EXPECT_EQ(WriteBody(read), body);
        TSWFDefineEditText again;
        again.SWFVersion = 7;
        ReadBody(again, WriteBody(read));
        EXPECT_EQ(WriteBody(again), body);
        // Through XML as well.
        TSWFDefineEditText fromXML;
        fromXML.SWFVersion = 7;
        XMLRoundTrip(edit, fromXML);
        EXPECT_EQ(WriteBody(fromXML), body);
    }
}

TEST(TextTags, EditTextXMLPresenceRules) {
    TSWFDefineEditText edit;
    edit.SWFVersion = 8;
    ReadXMLText(edit, "<DefineEditText ID=\"7\" XMax=\"100\" YMax=\"20\" AutoSize=\"False\" UseOutlines=\"False\" "
                      "MaxLength=\"12\"><Layout Align=\"justify\" LeftMargin=\"1\" RightMargin=\"2\" Indent=\"3\" "
                      "Leading=\"4\"/></DefineEditText>");
    EXPECT_TRUE(edit.HasMaxLength);
    EXPECT_FALSE(edit.HasFont);
    EXPECT_FALSE(edit.HasText);
    EXPECT_EQ(edit.Align, 3);
    const Bytes body = WriteBody(edit);
    // The id, a RECT of 8-bit fields (5 bytes), the two flag bytes: HasMaxLength alone, HasLayout.
    EXPECT_EQ(body[7], 0x02);
    EXPECT_EQ(body[8], 0x20);
    EXPECT_EQ(body[9], 12);

    TSWFDefineEditText odd;
    ReadXMLText(odd, "<DefineEditText ID=\"7\" XMax=\"1\" YMax=\"1\" AutoSize=\"False\" UseOutlines=\"True\">"
                     "<Layout Align=\"Middle\" LeftMargin=\"0\" RightMargin=\"0\" Indent=\"0\" Leading=\"0\"/>"
                     "<Value>plain text</Value></DefineEditText>");
    EXPECT_EQ(odd.Align, 255);
    EXPECT_EQ(odd.InitialText, "plain text");
    EXPECT_TRUE(odd.HasText);

    // "FontID" needs "Height"; "AutoSize" and "UseOutlines" are required.
    TSWFDefineEditText noHeight;
    EXPECT_THROW(ReadXMLText(noHeight, "<DefineEditText ID=\"1\" XMax=\"1\" YMax=\"1\" AutoSize=\"False\" "
                                       "UseOutlines=\"False\" FontID=\"1\"/>"),
                 EVariantTypeCastError);
    TSWFDefineEditText noAutoSize;
    EXPECT_THROW(ReadXMLText(noAutoSize, "<DefineEditText ID=\"1\" XMax=\"1\" YMax=\"1\" UseOutlines=\"False\"/>"),
                 EVariantTypeCastError);
}

TEST(TextTags, EditTextTextWithCDATAEndSurvivesXML) {
    TSWFDefineEditText edit;
    edit.HasText = true;
    edit.InitialText = "a]]>b";
    TSWFDefineEditText read;
    XMLRoundTrip(edit, read);
    EXPECT_EQ(read.InitialText, "a]]>b");
}
