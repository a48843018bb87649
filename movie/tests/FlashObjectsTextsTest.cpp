// Texts of the movie builder: static texts laid out from the glyph advances and decoded again by
// the DefineText reader, and edit fields with their HTML wrapping.
#include <gtest/gtest.h>

#include "movie/FlashObjectsTexts.h"
#include "movie/tests/FontTestUtil.h"
#include "rtl/SysUtils.h"

using namespace fonttest;

namespace {

// Builds a 12-pixel normal-weight Arial font description and adds it to the movie; Device is
// passed straight to AddFont.
TFlashFont* ArialFont(TFlashMovie& Movie, bool Device = true) {
    LOGFONTA LF;
    LF.lfHeight = -12;
    LF.lfWeight = FW_NORMAL;
    SetFaceName(LF, "Arial");
    return Movie.AddFont(LF, Device);
}

}  // namespace

// The point (100, 50) pixels is (2000, 1000) twips. Align 0 keeps the left edge at 2000. Align 1
// moves it left by the full width (2000 - 320 = 1680), and 2 and 3 move it left by half the width
// (1840). The top stays at 1000 in every case.
TEST(FlashText, PointTextAlignmentMovesBounds) {
    // "AB" in Arial at 12 pixels: 1366 of 1024 units at 240 twips = 320 twips wide.
    struct Case {
        uint8_t Align;
        int32_t Left;
    };
    for (const Case C : {Case{0, 2000}, Case{1, 2000 - 320}, Case{2, 2000 - 160}, Case{3, 2000 - 160}}) {
        SCOPED_TRACE(int(C.Align));
        TFlashMovie Movie(0, 0, 400, 300, 12, true);
        TFlashFont* Font = ArialFont(Movie);
        TFlashText* Text = Movie.AddText(u"AB", 0xFF000000, Font, TPoint{100, 50}, C.Align);
        auto Tag = WriteAndRead<TSWFDefineText>(*Text, 11);
        ASSERT_TRUE(Tag);
        const TRect R = Tag->TextBounds.GetRect();
        EXPECT_EQ(R.Left, C.Left);
        EXPECT_EQ(R.Right, C.Left + 320);
        EXPECT_EQ(R.Top, 1000);
        ASSERT_EQ(Tag->TextRecords.Count(), 1);
        TSWFTextRecord* Record = Tag->GetTextRecord(0);
        EXPECT_EQ(Record->FontID, Font->GetCharacterID());
        EXPECT_EQ(Record->TextHeight, 240);
        EXPECT_EQ(Record->XOffset, C.Left);
        EXPECT_EQ(Record->YOffset, 1000 + 217);   // ascent 927 of 1024 at 240 twips
        ASSERT_EQ(Record->GlyphEntries.Count(), 2);
        EXPECT_EQ(Record->GetGlyphEntry(0)->GlyphIndex, 0);
        EXPECT_EQ(Record->GetGlyphEntry(1)->GlyphIndex, 1);
        // Each glyph takes half of the 1366 units: 683 × 240 / 1024 ≈ 160 twips.
        EXPECT_EQ(Record->GetGlyphEntry(0)->GlyphAdvance, 160);
    }
}

TEST(FlashText, AlphaChoosesTagAndIndexesFollowWrittenGlyphs) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    TFlashFont* Font = ArialFont(Movie);
    Font->AddChars("xyz");
    Font->GetChar(0)->Used = false;   // "x" is not written, so "y" is glyph 0
    TFlashText* Opaque = Movie.AddText(u"zy", 0xFF0000FF, Font, TPoint{0, 0}, 0);
    TFlashText* Translucent = Movie.AddText(u"zy", 0x800000FF, Font, TPoint{0, 0}, 0);
    // The color's alpha chooses the tag: opaque text reads back only as DefineText (code 11), and
    // alpha 0x80 reads back only as DefineText2 (code 33).
    EXPECT_FALSE(WriteAndRead<TSWFDefineText2>(*Opaque, 33));
    EXPECT_FALSE(WriteAndRead<TSWFDefineText>(*Translucent, 11));
    auto Tag = WriteAndRead<TSWFDefineText2>(*Translucent, 33);
    ASSERT_TRUE(Tag);
    TSWFTextRecord* Record = Tag->GetTextRecord(0);
    // Glyph indexes count only the glyphs in use, in code order: y is 0 and z is 1, so "zy" gives
    // 1 then 0. The font's code table likewise holds only y and z.
    EXPECT_EQ(Record->GetGlyphEntry(0)->GlyphIndex, 1);
    EXPECT_EQ(Record->GetGlyphEntry(1)->GlyphIndex, 0);
    EXPECT_EQ(Record->TextColor()->A(), 0x80);
    auto Font2 = WriteAndRead<TSWFDefineFont2>(*Font, 48);
    EXPECT_EQ(Font2->CodeTable, (std::vector<uint16_t>{'y', 'z'}));
    EXPECT_EQ(Opaque->MinVersion(), 3);
}

TEST(FlashText, LongStaticTextContinuesInFurtherRecords) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    TFlashFont* Font = ArialFont(Movie);
    // 300 glyphs are split into records of at most 255 each: 255 + 45. The second record does not
    // repeat the font.
    TFlashText* Text = Movie.AddText(std::u16string(300, u'i'), 0xFF000000, Font, TPoint{0, 0}, 0);
    auto Tag = WriteAndRead<TSWFDefineText>(*Text, 11);
    ASSERT_TRUE(Tag);
    ASSERT_EQ(Tag->TextRecords.Count(), 2);
    EXPECT_EQ(Tag->GetTextRecord(0)->GlyphEntries.Count(), 255);
    EXPECT_EQ(Tag->GetTextRecord(1)->GlyphEntries.Count(), 45);
    EXPECT_FALSE(Tag->GetTextRecord(1)->HasFont);
}

TEST(FlashText, StaticTextWithoutGlyphRaises) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    TFlashFont* Font = ArialFont(Movie);
    TFlashText* Text = Movie.AddText();
    // The text is set before the font, so its character is never added to the font; writing then
    // finds no glyph and throws EWriteError.
    Text->SetWideText(u"Q");   // set before the font: never registered
    Text->SetFont(Font);
    Text->SetFontHeight(12);
    TMemoryStream Stream;
    TBitsEngine BE(Stream);
    EXPECT_THROW(Text->WriteToStream(BE), EWriteError);
}

TEST(FlashText, HTMLEditFieldWrapsTextInFontTags) {
    TFlashMovie Movie(0, 0, 400, 300, 12, true);
    LOGFONTA LF;
    LF.lfHeight = -12;
    LF.lfWeight = FW_BOLD;
    LF.lfItalic = 1;
    SetFaceName(LF, "Arial");
    TFlashFont* Font = Movie.AddFont(LF, true);
    TFlashText* Text = Movie.AddDynamicText("v", u"Hi", 0xFF000000, Font, TRect{10, 20, 110, 60});
    Text->ReadOnly = true;
    // The HTML text wraps the string in a font-face tag, then <b> for the bold weight and <i> for
    // the italic flag. Editable HTML text needs version 4.
    Text->SetHTML(true);
    EXPECT_TRUE(Text->GetDynamic());
    EXPECT_EQ(Text->MinVersion(), 4);
    auto Tag = WriteAndRead<TSWFDefineEditText>(*Text, 37);
    ASSERT_TRUE(Tag);
    EXPECT_EQ(Tag->InitialText, "<font face=\"Arial\"><b><i>Hi</i></b></font>");
    EXPECT_EQ(Tag->VariableName, "v");
    EXPECT_EQ(Tag->FontID, Font->GetCharacterID());
    EXPECT_EQ(Tag->FontHeight, 240);
    // The rectangle (10, 20, 110, 60) in pixels, times 20, gives bounds of (200, 400, 2200, 1200)
    // twips.
    EXPECT_EQ(Tag->Bounds.GetRect(), (TRect{200, 400, 2200, 1200}));
    EXPECT_TRUE(Tag->HTML);
    Text->ReadOnly = Text->NoSelect = true;
    // Turning Dynamic on clears both ReadOnly and NoSelect.
    Text->SetDynamic(true);
    EXPECT_FALSE(Text->ReadOnly);
    EXPECT_FALSE(Text->NoSelect);
    // The device font of an edit field embeds no glyphs.
    auto FontTag = WriteAndRead<TSWFDefineFont2>(*Font, 48);
    ASSERT_TRUE(FontTag);
    EXPECT_TRUE(FontTag->CodeTable.empty());
}
