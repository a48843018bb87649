#include "swf/SWFObjectsFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "swf/tests/FontTextTestSupport.h"
#include "testsupport/TestSupport.h"

using namespace fonttext;

namespace {

// Glyph outlines and their SHAPE bytes (bit-count byte 0x10, records, padding), worked out bit by
// bit from the record layouts:
//   style change: 0, NewStyles 0, LineStyle 0, FillStyle1 1, FillStyle0 0, MoveTo 1; MoveBits 7,
//   20 and -40 in 7 bits; FillStyle1 = 1 in one bit. Straight edge (100, 0): 11, NumBits-2 = 6,
//   general 0, vertical 0, 100 in 8 bits. End: six 0 bits.
const Bytes kGlyphMoveLine = {0x10, 0x14, 0xE5, 0x2C, 0x76, 0x19, 0x00};
const Bytes kGlyphEnd = {0x10, 0x00};
//   Straight edge (0, 1): 11, NumBits-2 = 0, general 0, vertical 1, 1 in 2 bits; end.
const Bytes kGlyphTick = {0x10, 0xC1, 0x40};

std::unique_ptr<TSWFStyleChangeRecord> MoveTo(int32_t x, int32_t y) {
    auto change = std::make_unique<TSWFStyleChangeRecord>();
    change->DeltaX = x;
    change->DeltaY = y;
    change->StateMoveTo = true;
    return change;
}

std::unique_ptr<TSWFStraightEdgeRecord> Line(int32_t dx, int32_t dy) {
    auto edge = std::make_unique<TSWFStraightEdgeRecord>();
    edge->DeltaX = dx;
    edge->DeltaY = dy;
    return edge;
}

std::unique_ptr<TSWFGlyphShape> GlyphMoveLine() {
    auto glyph = std::make_unique<TSWFGlyphShape>();
    auto move = MoveTo(20, -40);
    move->SetFillStyle1(1);
    glyph->Add(std::move(move));
    glyph->Add(Line(100, 0));
    glyph->Add(std::make_unique<TSWFEndShapeRecord>());
    return glyph;
}

std::unique_ptr<TSWFGlyphShape> GlyphEnd() {
    auto glyph = std::make_unique<TSWFGlyphShape>();
    glyph->Add(std::make_unique<TSWFEndShapeRecord>());
    return glyph;
}

std::unique_ptr<TSWFGlyphShape> GlyphTick() {
    auto glyph = std::make_unique<TSWFGlyphShape>();
    glyph->Add(Line(0, 1));
    glyph->Add(std::make_unique<TSWFEndShapeRecord>());
    return glyph;
}

std::unique_ptr<TSWFRect> Bounds(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    auto rect = std::make_unique<TSWFRect>();
    rect->SetRect(Rect(xMin, yMin, xMax, yMax));
    return rect;
}

void FillLayoutFont(TSWFDefineFont2& t) {
    t.FontID = 2;
    t.FontName = "Ab";
    t.LanguageCode = 1;
    t.FontFlagsHasLayout = true;
    t.FontFlagsANSI = true;
    t.FontFlagsBold = true;
    t.CodeTable = {0x41, 0x42};
    t.GlyphShapeTable.Add(GlyphMoveLine());
    t.GlyphShapeTable.Add(GlyphEnd());
    t.FontAscent = 800;
    t.FontDescent = 200;
    t.FontLeading = 10;
    t.FontAdvanceTable = {500, -10};
    t.FontBoundsTable.Add(Bounds(20, -700, 500, 0));
    t.FontBoundsTable.Add(Bounds(0, 0, 0, 0));
    auto kerning = std::make_unique<TSWFKerningRecord>();
    kerning->FontKerningCode1 = 0x41;
    kerning->FontKerningCode2 = 0x42;
    kerning->FontKerningAdjustment = -30;
    t.GetKerningTable().Add(std::move(kerning));
}

// FontID 2; flags HasLayout, ANSI, Bold; language 1; "Ab"; two glyphs; offsets 6, 13 and the code
// table offset 15; codes; ascent 800, descent 200, leading 10; advances 500, -10; bounds
// (20, -700, 500, 0) in 11-bit fields and an empty RECT; one kerning pair A, B, -30.
const Bytes kLayoutFontBody = Bytes{0x02, 0x00, 0x91, 0x01, 0x02, 'A', 'b', 0x02, 0x00,
                                    0x06, 0x00, 0x0D, 0x00, 0x0F, 0x00} +
                              kGlyphMoveLine + kGlyphEnd +
                              Bytes{0x41, 0x42, 0x20, 0x03, 0xC8, 0x00, 0x0A, 0x00, 0xF4, 0x01, 0xF6, 0xFF,
                                    0x58, 0x14, 0x3E, 0x95, 0x10, 0x00, 0x00, 0x00,
                                    0x01, 0x00, 0x41, 0x42, 0xE2, 0xFF};

std::vector<TagRow> FontRows() {
    return {
        Row<TSWFDefineFont>("DefineFont without glyphs", 1, [](TSWFDefineFont& t) { t.FontID = 1; },
                            Record(10, {0x01, 0x00, 0x00, 0x00}), 1),
        // Glyphs of 3 and 7 bytes behind a table of two offsets: 4 and 7.
        Row<TSWFDefineFont>(
            "DefineFont with two glyphs", 1,
            [](TSWFDefineFont& t) {
                t.FontID = 1;
                t.GlyphShapeTable.Add(GlyphTick());
                t.GlyphShapeTable.Add(GlyphMoveLine());
            },
            Record(10, Bytes{0x01, 0x00, 0x04, 0x00, 0x07, 0x00} + kGlyphTick + kGlyphMoveLine), 1),
        // No codes: ANSI, no layout, NumGlyphs 0 and a 16-bit CodeTableOffset of 2.
        Row<TSWFDefineFont2>(
            "DefineFont2 with an empty code table", 6,
            [](TSWFDefineFont2& t) {
                t.FontID = 2;
                t.FontName = "A";
                t.FontFlagsANSI = true;
            },
            Record(48, {0x02, 0x00, 0x10, 0x00, 0x01, 'A', 0x00, 0x00, 0x02, 0x00}), 3),
        Row<TSWFDefineFont2>("DefineFont2 with layout and kerning", 6, FillLayoutFont, Record(48, kLayoutFontBody),
                             3),
        // Flags WideCodes and Italic; a UTF-8 name of one letter (two bytes); offsets 4 and 7.
        Row<TSWFDefineFont3>(
            "DefineFont3 with a wide code", 8,
            [](TSWFDefineFont3& t) {
                t.FontID = 3;
                t.FontName = "\xC3\xA9";
                t.FontFlagsItalic = true;
                t.CodeTable = {0x4E2D};
                t.GlyphShapeTable.Add(GlyphTick());
            },
            Record(75, Bytes{0x03, 0x00, 0x06, 0x00, 0x02, 0xC3, 0xA9, 0x01, 0x00, 0x04, 0x00, 0x07, 0x00} +
                           kGlyphTick + Bytes{0x2D, 0x4E}),
            8),
        // Flags ANSI and Bold; one-byte codes.
        Row<TSWFDefineFontInfo>(
            "DefineFontInfo", 5,
            [](TSWFDefineFontInfo& t) {
                t.FontID = 1;
                t.FontName = "Arial";
                t.FontFlagsANSI = true;
                t.FontFlagsBold = true;
                t.CodeTable = {0x41, 0x42};
            },
            Record(13, Bytes{0x01, 0x00, 0x05} + ToBytes("Arial") + Bytes{0x0A, 0x41, 0x42}), 1),
        // A UTF-8 name, kept as its bytes (never encoded again); flags Italic and WideCodes,
        // language 2, two-byte codes.
        Row<TSWFDefineFontInfo2>(
            "DefineFontInfo2", 6,
            [](TSWFDefineFontInfo2& t) {
                t.FontID = 1;
                t.FontName = "\xC3\xA9";
                t.FontFlagsItalic = true;
                t.FontFlagsWideCodes = true;
                t.LanguageCode = 2;
                t.CodeTable = {0x41, 0x4E2D};
            },
            Record(62, {0x01, 0x00, 0x02, 0xC3, 0xA9, 0x05, 0x02, 0x41, 0x00, 0x2D, 0x4E}), 6),
        // Hint 1 in the two high bits; a record of two zones with mask X, one of none with mask Y.
        Row<TSWFDefineFontAlignZones>(
            "DefineFontAlignZones", 8,
            [](TSWFDefineFontAlignZones& t) {
                t.FontID = 1;
                t.CSMTableHint = 1;
                TSWFZoneRecord* first = t.ZoneTable.AddZoneRecord();
                first->NumZoneData = 2;
                first->ZoneMaskX = true;
                TSWFZoneData* zone = first->AddZoneData();
                zone->AlignmentCoordinate = 0x1234;
                zone->Range = 0x5678;
                zone = first->AddZoneData();
                zone->AlignmentCoordinate = 1;
                zone->Range = 2;
                t.ZoneTable.AddZoneRecord()->ZoneMaskY = true;
            },
            Record(73, {0x01, 0x00, 0x40, 0x02, 0x34, 0x12, 0x78, 0x56, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02}),
            8),
        Row<TSWFDefineFontName>(
            "DefineFontName", 9,
            [](TSWFDefineFontName& t) {
                t.FontID = 1;
                t.FontName = "Arial";
                t.FontCopyright = "(c) V";
            },
            Record(88, Bytes{0x01, 0x00} + ToBytes("Arial") + Bytes{0x00} + ToBytes("(c) V") + Bytes{0x00}), 9),
    };
}

Bytes ReadThenWrite(TSWFObject& tag, const Bytes& body) {
    ReadBody(tag, body);
    return WriteBody(tag);
}

}  // namespace

TEST(FontTags, WriterEncodesEachRow) {
    CheckWriter(FontRows());
}

TEST(FontTags, ReaderDecodesEachRow) {
    CheckReader(FontRows());
}

TEST(FontTags, AssignCopiesEveryField) {
    CheckAssign(FontRows());
    TSWFDefineFont2 font;
    TSWFDefineFontInfo info;
    EXPECT_THROW(font.Assign(info), EInvalidCast);
}

TEST(FontTags, XMLRoundTripKeepsEveryRow) {
    CheckXMLRoundTrip(FontRows());
}

TEST(FontTags, XMLForm) {
    auto rows = FontRows();
    auto xmlOf = [&](const std::string& name) {
        for (auto& row : rows)
            if (row.name == name) return XMLOf(*row.make());
        return std::string();
    };
    EXPECT_EQ(xmlOf("DefineFontInfo"),
              "<DefineFontInfo ID=\"1\" Name=\"Arial\" ANSI=\"True\" Bold=\"True\" WideCodes=\"False\">"
              "<Glyph Num=\"0\" Code=\"65\"/><Glyph Num=\"1\" Code=\"66\"/></DefineFontInfo>");
    EXPECT_EQ(xmlOf("DefineFontAlignZones"),
              "<DefineFontAlignZones ID=\"1\" CSMTableHint=\"1\">"
              "<ZoneRecord MaskX=\"True\" MaskY=\"False\" Align1=\"4660\" Range1=\"22136\" Align2=\"1\" Range2=\"2\"/>"
              "<ZoneRecord MaskX=\"False\" MaskY=\"True\"/></DefineFontAlignZones>");
    EXPECT_EQ(xmlOf("DefineFontName"), "<DefineFontName FontID=\"1\" Font=\"Arial\" Copyright=\"(c) V\"/>");
    // Advances are written as the unsigned form of their 16 bits.
    EXPECT_EQ(xmlOf("DefineFont2 with layout and kerning"),
              "<DefineFont2 ID=\"2\" Name=\"Ab\" SmallText=\"False\" ShiftJIS=\"False\" ANSI=\"True\" "
              "Italic=\"False\" Bold=\"True\" LanguageCode=\"1\" Ascent=\"800\" Descent=\"200\" Leading=\"10\">"
              "<Glyph Num=\"0\" Code=\"65\" Advance=\"500\" XMin=\"20\" YMin=\"-700\" XMax=\"500\" YMax=\"0\">"
              "<MoveTo Fill1=\"1\" X=\"20\" Y=\"-40\"/><Line X=\"100\" Y=\"0\"/><End/></Glyph>"
              "<Glyph Num=\"1\" Code=\"66\" Advance=\"65526\" XMax=\"0\" YMax=\"0\"><End/></Glyph>"
              "<Kerning KerningCode1=\"65\" KerningCode2=\"66\" KerningAdjustment=\"-30\"/>"
              "</DefineFont2>");
}

// ---------------------------------------------------------------------------------------------
// Glyph offsets

namespace {

// A DefineFont2 of count glyphs holding only an end record, codes 0, 1, 2, ...
std::unique_ptr<TSWFDefineFont2> EmptyGlyphFont(int count) {
    auto font = std::make_unique<TSWFDefineFont2>();
    font->SWFVersion = 6;
    font->FontFlagsWideCodes = true;
    for (int i = 0; i < count; ++i) {
        font->CodeTable.push_back(uint16_t(i));
        font->GlyphShapeTable.Add(GlyphEnd());
    }
    return font;
}

// Offset i of a DefineFont2 body with an empty name: the table starts at byte 7.
uint32_t OffsetAt(const Bytes& body, int index, bool wide) {
    const size_t at = 7 + size_t(index) * (wide ? 4 : 2);
    uint32_t value = body[at] | body[at + 1] << 8;
    if (wide) value |= uint32_t(body[at + 2]) << 16 | uint32_t(body[at + 3]) << 24;
    return value;
}

}  // namespace

TEST(FontTags, WideOffsetsFrom129GlyphsOn) {
    auto narrow = EmptyGlyphFont(128);
    const Bytes narrowBody = WriteBody(*narrow);
    EXPECT_EQ(narrowBody[2] & 0x08, 0);
    EXPECT_FALSE(narrow->FontFlagsWideOffsets);
    EXPECT_EQ(OffsetAt(narrowBody, 0, false), 129u * 2);
    EXPECT_EQ(OffsetAt(narrowBody, 128, false), 129u * 2 + 128 * 2);   // CodeTableOffset

    auto wide = EmptyGlyphFont(129);
    const Bytes wideBody = WriteBody(*wide);
    EXPECT_EQ(wideBody[2] & 0x08, 0x08);
    EXPECT_TRUE(wide->FontFlagsWideOffsets);
    EXPECT_EQ(OffsetAt(wideBody, 0, true), 130u * 4);
    EXPECT_EQ(OffsetAt(wideBody, 129, true), 130u * 4 + 129 * 2);
    // Read back through the 32-bit table, and written again the same.
    TSWFDefineFont2 read;
    read.SWFVersion = 6;
    EXPECT_EQ(ReadThenWrite(read, wideBody), wideBody);
    EXPECT_EQ(read.GlyphShapeTable.Count(), 129);
    EXPECT_EQ(read.CodeTable[128], 128);
}

TEST(FontTags, WideOffsetsWheneverTheOutlinesNeedThem) {
    // Two glyphs, the first of 33000 edges of 2 bytes each: its neighbour lies beyond 64 KiB.
    auto font = EmptyGlyphFont(0);
    auto big = std::make_unique<TSWFGlyphShape>();
    for (int i = 0; i < 33000; ++i) big->Add(Line(100, 0));
    font->CodeTable = {1, 2};
    font->GlyphShapeTable.Add(std::move(big));
    font->GlyphShapeTable.Add(GlyphTick());
    const Bytes body = WriteBody(*font);
    EXPECT_TRUE(font->FontFlagsWideOffsets);
    EXPECT_EQ(body[2] & 0x08, 0x08);
    EXPECT_EQ(OffsetAt(body, 0, true), 12u);
    EXPECT_EQ(OffsetAt(body, 1, true), 12u + 1 + 66000 + 1);
    TSWFDefineFont2 read;
    EXPECT_EQ(ReadThenWrite(read, body), body);
    ASSERT_EQ(read.GlyphShapeTable.Count(), 2);
    EXPECT_EQ(read.GlyphShapeTable[0]->Count(), 33001);

    // DefineFont has no wide offsets: such outlines are refused, not written with cut offsets.
    TSWFDefineFont small;
    auto huge = std::make_unique<TSWFGlyphShape>();
    for (int i = 0; i < 33000; ++i) huge->Add(Line(100, 0));
    small.GlyphShapeTable.Add(GlyphTick());
    small.GlyphShapeTable.Add(std::move(huge));
    small.GlyphShapeTable.Add(GlyphTick());
    EXPECT_THROW(WriteBody(small), EWriteError);
}

TEST(FontTags, ARewriteKeepsTheOffsetWidthOfTheFile) {
    // Flags ANSI and WideOffsets, no name, one glyph at 8, code table at 11, code 'A'.
    const Bytes wideFew = Bytes{0x04, 0x00, 0x18, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00,
                                0x0B, 0x00, 0x00, 0x00} +
                          kGlyphTick + Bytes{0x41};
    TSWFDefineFont2 few;
    EXPECT_EQ(ReadThenWrite(few, wideFew), wideFew);

    // 200 glyphs with 16-bit offsets, as a file may hold them.
    Bytes narrowMany = {0x04, 0x00, 0x10, 0x00, 0x00, 200, 0x00};
    for (int i = 0; i <= 200; ++i) {
        const int offset = 201 * 2 + i * 2;
        narrowMany.push_back(uint8_t(offset));
        narrowMany.push_back(uint8_t(offset >> 8));
    }
    for (int i = 0; i < 200; ++i) narrowMany = narrowMany + kGlyphEnd;
    for (int i = 0; i < 200; ++i) narrowMany.push_back(uint8_t(i));
    TSWFDefineFont2 many;
    EXPECT_EQ(ReadThenWrite(many, narrowMany), narrowMany);

    // A copy writes as the original does.
    TSWFDefineFont2 copy;
    copy.Assign(few);
    EXPECT_EQ(WriteBody(copy), wideFew);
}

TEST(FontTags, GlyphsAreReadThroughTheirOffsets) {
    // The second glyph's offset points back at the first: both glyphs are the tick, and the codes
    // follow the glyph read last.
    const Bytes body = Bytes{0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x06, 0x00, 0x09, 0x00} +
                       kGlyphTick + Bytes{0x41, 0x42};
    TSWFDefineFont2 font;
    ReadBody(font, body);
    ASSERT_EQ(font.GlyphShapeTable.Count(), 2);
    EXPECT_EQ(font.GlyphShapeTable[1]->Count(), 2);
    EXPECT_EQ(font.CodeTable, (std::vector<uint16_t>{0x41, 0x42}));
}

// ---------------------------------------------------------------------------------------------
// Code tables and first records

TEST(FontTags, EmptyCodeTableWritesNoLayoutAndTheANSIBit) {
    TSWFDefineFont2 font;
    font.FontID = 5;
    font.FontFlagsHasLayout = true;
    font.FontAscent = 900;
    const Bytes body = WriteBody(font);
    EXPECT_EQ(body, (Bytes{0x05, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}));
    TSWFDefineFont2 read;
    ReadBody(read, body);
    EXPECT_EQ(read.GlyphShapeTable.Count(), 0);
    EXPECT_TRUE(read.CodeTable.empty());
    EXPECT_FALSE(read.FontFlagsHasLayout);
    EXPECT_TRUE(read.FontFlagsANSI);
}

TEST(FontTags, DefineFont2GlyphsStartBySelectingFillStyle1) {
    // A first record that only moves, and one that selects fill style 1 with index 0, both come
    // out as: 0, NewStyles 0, LineStyle 1, FillStyle1 1, FillStyle0 0, MoveTo 1; the move;
    // FillStyle1 = 1 in one bit; LineStyle in no bits; end.
    const Bytes expected = {0x10, 0x34, 0xE5, 0x2C, 0x40};
    for (bool withIndexZero : {false, true}) {
        SCOPED_TRACE(withIndexZero);
        TSWFDefineFont2 font;
        auto glyph = std::make_unique<TSWFGlyphShape>();
        auto move = MoveTo(20, -40);
        if (withIndexZero) move->SetFillStyle1(0);
        glyph->Add(std::move(move));
        font.GlyphShapeTable.Add(std::move(glyph));
        font.CodeTable = {0x41};
        const Bytes body = WriteBody(font);
        // FontID, flags, language, empty name, NumGlyphs, offsets 4 and 9.
        EXPECT_EQ(body, (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x09, 0x00} + expected +
                         Bytes{0x41}));
    }
    // DefineFont writes the glyph as it stands: 0, 0, 0, 0, 0, MoveTo 1; the move; end.
    TSWFDefineFont plain;
    auto glyph = std::make_unique<TSWFGlyphShape>();
    glyph->Add(MoveTo(20, -40));
    plain.GlyphShapeTable.Add(std::move(glyph));
    EXPECT_EQ(WriteBody(plain), (Bytes{0x00, 0x00, 0x02, 0x00, 0x10, 0x04, 0xE5, 0x2C, 0x00}));
}

// ---------------------------------------------------------------------------------------------
// The glyph count shared with DefineFontInfo

namespace {

// DefineFont 7 of twelve glyphs that hold only an end record.
Bytes TwelveGlyphFont() {
    Bytes body = {0x07, 0x00};
    for (int i = 0; i < 12; ++i) {
        body.push_back(uint8_t(24 + 2 * i));
        body.push_back(0);
    }
    for (int i = 0; i < 12; ++i) body = body + kGlyphEnd;
    return body;
}

// DefineFontInfo of the font with one-byte codes 1, 2, 3, ... count.
Bytes FontInfoBody(uint8_t fontID, int count) {
    Bytes body = {fontID, 0x00, 0x01, 'F', 0x00};
    for (int i = 1; i <= count; ++i) body.push_back(uint8_t(i));
    return body;
}

}  // namespace

TEST(FontTags, FontInfoTakesTheGlyphCountOfItsFont) {
    // Without a font read before it the codes fill the body.
    TSWFDefineFontInfo first;
    ReadBody(first, FontInfoBody(7, 3));
    EXPECT_EQ(first.CodeTable.size(), 3u);

    TSWFDefineFont font;
    ReadBody(font, TwelveGlyphFont());
    EXPECT_EQ(font.GlyphShapeTable.Count(), 12);
    const TSWFLastDefineFont twelveGlyphs{true, 7, 12};

    // The info of font 7 reads twelve codes, whatever follows them.
    TSWFDefineFontInfo info;
    info.LastDefineFont = twelveGlyphs;
    ReadBody(info, FontInfoBody(7, 14));
    ASSERT_EQ(info.CodeTable.size(), 12u);
    EXPECT_EQ(info.CodeTable[11], 12);
    // The info of another font does not take font 7's count.
    TSWFDefineFontInfo other;
    other.LastDefineFont = twelveGlyphs;
    ReadBody(other, FontInfoBody(8, 3));
    EXPECT_EQ(other.CodeTable, (std::vector<uint16_t>{1, 2, 3}));
    // A body too short for the font's glyphs is the tag's error.
    TSWFDefineFontInfo2 shortInfo;
    shortInfo.LastDefineFont = twelveGlyphs;
    try {
        ReadBody(shortInfo, Bytes{0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00});
        ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
        EXPECT_NE(std::string(E.what()).find("DefineFontInfo2"), std::string::npos) << E.what();
    }
}

// ---------------------------------------------------------------------------------------------
// Malformed bodies and values that do not fit

TEST(FontTags, MalformedBodiesRaiseTheTagsError) {
    auto font = [] { return std::make_unique<TSWFDefineFont>(); };
    auto font2 = [] { return std::make_unique<TSWFDefineFont2>(); };
    const MalformedBody cases[] = {
        // A first offset that claims 1000 glyphs.
        {"DefineFont", font, {0x01, 0x00, 0xD0, 0x07}},
        // The tick glyph without its last byte.
        {"DefineFont", font, {0x01, 0x00, 0x02, 0x00, 0x10, 0xC1}},
        // 1000 glyphs in a body of a few bytes.
        {"DefineFont2", font2, {0x01, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x04, 0x00, 0x06, 0x00}},
        // A glyph offset beyond the body.
        {"DefineFont2", font2, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x40, 0x00, 0x07, 0x00} + kGlyphTick},
        // A glyph offset into the offset table.
        {"DefineFont2", font2, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00} + kGlyphTick},
        // A 32-bit offset near 4 GiB.
        {"DefineFont2", font2,
         Bytes{0x01, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x0B, 0x00, 0x00, 0x00} + kGlyphTick},
        // A name length beyond the body.
        {"DefineFont2", font2, {0x01, 0x00, 0x00, 0x00, 0x14, 'A', 'B'}},
        // Codes missing after the glyph.
        {"DefineFont2", font2, Bytes{0x01, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x07, 0x00} + kGlyphTick},
        // Layout with 500 kerning records and no bytes for them.
        {"DefineFont2", font2, {0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xF4, 0x01}},
        {"DefineFontInfo", [] { return std::make_unique<TSWFDefineFontInfo>(); }, {0x01, 0x00, 0x09, 'A'}},
        // Ten zone data in four bytes.
        {"DefineFontAlignZones", [] { return std::make_unique<TSWFDefineFontAlignZones>(); },
         {0x01, 0x00, 0x40, 0x0A, 0x01, 0x00, 0x02, 0x00}},
        // A zone record without its mask byte.
        {"DefineFontAlignZones", [] { return std::make_unique<TSWFDefineFontAlignZones>(); },
         {0x01, 0x00, 0x40, 0x01, 0x01, 0x00, 0x02, 0x00}},
        {"DefineFontName", [] { return std::make_unique<TSWFDefineFontName>(); }, {0x01}},
    };
    CheckMalformedBodies(cases);
}

TEST(FontTags, WriterRefusesValuesThatDoNotFit) {
    auto check = [](TSWFObject& tag, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_THROW(WriteBody(tag), EWriteError);
    };
    auto font = EmptyGlyphFont(2);
    font->GlyphShapeTable.Delete(1);
    check(*font, "a code without a glyph");
    font = EmptyGlyphFont(1);
    font->FontName = std::string(256, 'n');
    check(*font, "a name of 256 bytes");
    font = EmptyGlyphFont(1);
    font->FontFlagsWideCodes = false;
    font->CodeTable[0] = 300;
    check(*font, "a wide code in one byte");
    font = EmptyGlyphFont(1);
    font->FontFlagsHasLayout = true;
    check(*font, "layout without advances");
    TSWFDefineFontInfo info;
    info.CodeTable = {0x4E2D};
    check(info, "a font info code in one byte");
    TSWFDefineFontAlignZones zones;
    TSWFZoneRecord* record = zones.ZoneTable.AddZoneRecord();
    for (int i = 0; i < 256; ++i) record->AddZoneData();
    check(zones, "256 zone data");
}

TEST(FontTags, ZoneCountIsTheNumberOfZoneData) {
    TSWFDefineFontAlignZones zones;
    TSWFZoneRecord* record = zones.ZoneTable.AddZoneRecord();
    record->NumZoneData = 5;   // stale
    record->AddZoneData()->Range = 7;
    EXPECT_EQ(WriteBody(zones), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00}));
    EXPECT_EQ(record->NumZoneData, 1);
}

// ---------------------------------------------------------------------------------------------
// XML reading rules and glyph files

TEST(FontTags, XMLGlyphsDecideLayoutAndCodeWidth) {
    // A kerning pair and glyphs without advances: no layout.
    TSWFDefineFont2 font;
    ReadXMLText(font,
                "<DefineFont2 Name=\"F\" LanguageCode=\"0\"><Glyph Code=\"65\"><End/></Glyph>"
                "<Kerning KerningCode1=\"65\" KerningCode2=\"65\" KerningAdjustment=\"-5\"/></DefineFont2>");
    EXPECT_FALSE(font.FontFlagsHasLayout);
    EXPECT_FALSE(font.FontFlagsWideCodes);
    EXPECT_TRUE(font.FontFlagsANSI);
    ASSERT_NE(font.FontKerningTable(), nullptr);
    EXPECT_EQ(font.FontKerningTable()->Count(), 1);
    EXPECT_EQ(font.GlyphShapeTable.Count(), 1);

    // A code above 255 makes the codes wide; DefineFont3 has them always.
    TSWFDefineFont2 wide;
    ReadXMLText(wide, "<DefineFont2 Name=\"F\" LanguageCode=\"0\"><Glyph Code=\"300\"/></DefineFont2>");
    EXPECT_TRUE(wide.FontFlagsWideCodes);
    TSWFDefineFont3 font3;
    font3.FontFlagsWideCodes = false;
    ReadXMLText(font3, "<DefineFont3 Name=\"F\" LanguageCode=\"0\"><Glyph Code=\"65\"/></DefineFont3>");
    EXPECT_TRUE(font3.FontFlagsWideCodes);

    // One glyph with an advance gives the font layout, and every later glyph then needs one.
    TSWFDefineFont2 layout;
    ReadXMLText(layout, "<DefineFont2 Name=\"F\" LanguageCode=\"0\"><Glyph Code=\"65\" Advance=\"65526\" "
                        "XMax=\"10\" YMax=\"20\"/></DefineFont2>");
    EXPECT_TRUE(layout.FontFlagsHasLayout);
    EXPECT_EQ(layout.FontAdvanceTable, std::vector<int32_t>{-10});
    EXPECT_EQ(layout.FontBoundsTable[0]->XMax(), 10);
    TSWFDefineFont2 missing;
    EXPECT_THROW(ReadXMLText(missing, "<DefineFont2 Name=\"F\" LanguageCode=\"0\" Ascent=\"1\" Descent=\"1\" "
                                      "Leading=\"0\"><Glyph Code=\"65\"/></DefineFont2>"),
                 EVariantTypeCastError);
    TSWFDefineFontInfo2 info2;
    EXPECT_THROW(ReadXMLText(info2, "<DefineFontInfo2 ID=\"1\" Name=\"F\" LanguageCode=\"0\"><Glyph/></DefineFontInfo2>"),
                 EVariantTypeCastError);
}

TEST(FontTags, FontInfoXMLKeepsANSIOff) {
    TSWFDefineFontInfo info;
    info.FontID = 1;
    info.FontName = "F";
    TSWFDefineFontInfo read;
    XMLRoundTrip(info, read);
    EXPECT_FALSE(read.FontFlagsANSI);
    // An element without the attribute has ANSI on.
    TSWFDefineFontInfo bare;
    ReadXMLText(bare, "<DefineFontInfo ID=\"1\" Name=\"F\" WideCodes=\"False\"/>");
    EXPECT_TRUE(bare.FontFlagsANSI);
}

TEST(FontTags, GlyphsInDataFiles) {
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw body" : "glyph document");
        testsupport::TempDir dir;
        TXMLReadWriteSettings settings;
        settings.ExternalKinds |= 1 << dkFont;
        settings.RawActionFiles = raw;
        settings.BaseDir = dir.Path();
        settings.FilePrefix = "f";

        TSWFDefineFont2 font;
        font.SWFVersion = 6;
        FillLayoutFont(font);
        TXMLDocument doc;
        IXMLNode node = doc.AddChild("DefineFont2");
        font.WriteToXML(node, settings);
        EXPECT_EQ(node.ChildNodes().Count(), 0);
        EXPECT_EQ(node.Attributes("File").AsString(), "ffont0.dat");
        EXPECT_EQ(node.Attributes("FileType").AsString(), raw ? "bytecode" : "AC");

        TMemoryStream file;
        file.LoadFromFile(dir.File("ffont0.dat"));
        const std::string text(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size()));
        if (raw) {
            EXPECT_EQ(Bytes(text.begin(), text.end()), kLayoutFontBody);
        } else {
            EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DefineFont2><Glyph Num=\"0\"", 0), 0u)
                << text;
        }

        TSWFDefineFont2 read;
        read.SWFVersion = 6;
        read.ReadFromXML(node, settings);
        EXPECT_EQ(WriteRecord(read), Record(48, kLayoutFontBody));
    }
}

TEST(FontTags, DefineFontGlyphsInADataFile) {
    testsupport::TempDir dir;
    TXMLReadWriteSettings settings;
    settings.ExternalKinds |= 1 << dkFont;
    settings.BaseDir = dir.Path();
    TSWFDefineFont font;
    font.FontID = 9;
    font.GlyphShapeTable.Add(GlyphMoveLine());
    TSWFDefineFont read;
    XMLRoundTrip(font, read, settings);
    EXPECT_EQ(WriteBody(read), WriteBody(font));
    EXPECT_EQ(read.FontID, 9);
}
