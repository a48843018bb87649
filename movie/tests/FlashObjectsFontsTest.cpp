// Fonts of the movie builder: glyph registration, sizes and character sets, outlines read from the
// installed fonts (checked against FreeType read directly) and the DefineFont2 they write, decoded
// again by the tag's own reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "graphics/Graphics.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FontReader.h"
#include "rtl/SysUtils.h"
#include "movie/tests/FontTestUtil.h"

using namespace fonttest;

// AddChars keeps codes sorted, so "BA" stores A at index 0 and B at 1. Adding an existing code
// returns false but marks that glyph Used again. Narrow codes leave the movie at version 5.
TEST(FlashFont, CharactersAreAddedOnceInCodeOrder) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    TFlashFont* Font = Movie.AddFont();
    Font->AddChars("BA");
    Font->GetChar(0)->Used = false;
    EXPECT_FALSE(Font->AddChar('A'));
    EXPECT_TRUE(Font->GetChar(0)->Used);
    ASSERT_EQ(Font->GetCharCount(), 2);
    EXPECT_EQ(Font->GetChar(0)->Code(), 'A');
    EXPECT_EQ(Font->GetChar(1)->Code(), 'B');
    EXPECT_EQ(Font->FindChar('B'), Font->GetChar(1));
    EXPECT_EQ(Font->FindChar('C'), nullptr);
    EXPECT_EQ(Movie.Version(), 5);
}

// Adding code 0x4E2D makes the font wide and raises the movie to version 6.
TEST(FlashFont, WideCodeRaisesVersionToSix) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    TFlashFont* Font = Movie.AddFont();
    EXPECT_TRUE(Font->AddChar(0x4E2D));
    EXPECT_TRUE(Font->IsWide());
    EXPECT_TRUE(Font->NeedsWideCodes());
    EXPECT_EQ(Movie.Version(), 6);
}

// An lfHeight of -12 gives a size of 240 and a size in units of 12. At this size, ScaleToSize(512)
// is 120, and the LOGFONT record reports a height of -1024. A weight of 600 is not bold, while 700
// is.
TEST(FlashFont, SizeScaleAndLogFont) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    LOGFONTA LF;
    LF.lfHeight = -12;
    LF.lfWeight = 600;
    LF.lfItalic = 1;
    SetFaceName(LF, "DejaVu Sans");
    TFlashFont* Font = Movie.AddFont(LF, false);
    EXPECT_FALSE(Font->Device);
    EXPECT_FALSE(Font->Bold);
    EXPECT_TRUE(Font->Italic);
    EXPECT_EQ(Font->Name, "DejaVu Sans");
    EXPECT_EQ(Font->GetSize(), 240);
    EXPECT_EQ(Font->GetSizeInUnits(), 12);
    EXPECT_EQ(Font->ScaleToSize(512), 120);
    EXPECT_EQ(Font->GetLogFontRecord().lfHeight, -1024);
    LF.lfWeight = 700;
    Font->SetLogFont(LF);
    EXPECT_TRUE(Font->Bold);
}

// The face name must match exactly and the style must match. The size is compared only when
// CheckSize is set, so Bold is found at size 20 only without the size check.
TEST(FlashFont, FindFontMatchesFaceStyleAndOptionallySize) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    TFlashFont* Plain = Movie.AddFont();
    Plain->Name = "Arial";
    Plain->SetSize(12);
    TFlashFont* Bold = Movie.AddFont();
    Bold->Name = "Arial";
    Bold->Bold = true;
    Bold->SetSize(12);
    struct Case {
        const char* Name;
        TFontStyles Style;
        int Size;
        bool CheckSize;
        TFlashFont* Found;
    };
    const Case Cases[] = {
        {"Arial", fsBold, 20, false, Bold},
        {"Arial", fsBold, 20, true, nullptr},
        {"Arial", fsBold, 12, true, Bold},
        {"Arial", 0, 20, false, Plain},
        {"Arial", fsItalic, 12, false, nullptr},
        {"arial", 0, 12, false, nullptr},   // the face name is compared case-sensitively
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(C.Style) + " " + std::to_string(C.Size));
        TFont Wanted;
        Wanted.SetName(C.Name);
        Wanted.SetStyle(C.Style);
        Wanted.SetSize(C.Size);
        EXPECT_EQ(Movie.GetFontList().FindFont(Wanted, C.CheckSize), C.Found);
    }
}

// Each charset maps to a language code and an encoding. 128 gives language 2 with Shift-JIS, 0
// gives 0 with ANSI, 1 gives Unicode, and 222 gives language 64.
TEST(FlashFont, CharSetGivesLanguageAndEncoding) {
    TFlashFont Font;
    Font.SetCharSet(128);
    EXPECT_EQ(Font.LanguageCode, 2);
    EXPECT_EQ(Font.Encoding, TFlashFont::encShiftJIS);
    Font.SetCharSet(0);
    EXPECT_EQ(Font.LanguageCode, 0);
    EXPECT_EQ(Font.Encoding, TFlashFont::encANSI);
    Font.SetCharSet(1);
    EXPECT_EQ(Font.Encoding, TFlashFont::encUnicode);
    Font.SetCharSet(222);
    EXPECT_EQ(Font.LanguageCode, 64);
}

// The glyph of L in DejaVu Sans is built from six straight edges and no curves. Its bounds must
// lie within one unit of FreeType's box once y is negated, and its advance must equal FreeType's.
TEST(FlashFont, StraightGlyphMatchesFreeType) {
    TFlashFont Font;
    Font.Name = "DejaVu Sans";
    Font.AddChar('L');
    Font.LoadGlyphs();
    TFlashChar* L = Font.FindChar('L');
    ASSERT_TRUE(L->IsLoaded);
    int Edges = 0;
    for (TSWFShapeRecord* R : L->GetShapeRecords()) {
        EXPECT_NE(R->RecordKind, srCurvedEdge);
        Edges += R->RecordKind == srStraightEdge;
    }
    EXPECT_EQ(Edges, 6);
    // FreeType is y-up, the glyph y-down.
    const FT_BBox Box = FreeTypeBox("DejaVu Sans", 'L');
    const TRect Bounds = L->GetEdges().GetBounds();
    EXPECT_NEAR(Bounds.Left, Box.xMin, 1);
    EXPECT_NEAR(Bounds.Right, Box.xMax, 1);
    EXPECT_NEAR(Bounds.Top, -Box.yMax, 1);
    EXPECT_NEAR(Bounds.Bottom, -Box.yMin, 1);
    EXPECT_EQ(L->Advance, FreeTypeAdvance("DejaVu Sans", 'L'));
    EXPECT_GT(Font.Ascent, 0);
}

TEST(FlashFont, RoundGlyphHasCurvesAndSpaceIsEmptyWithAdvance) {
    TFlashFont Font;
    Font.Name = "DejaVu Sans";
    Font.AddChars("O ");
    Font.LoadGlyphs();
    int Curves = 0;
    for (TSWFShapeRecord* R : Font.FindChar('O')->GetShapeRecords()) Curves += R->RecordKind == srCurvedEdge;
    EXPECT_GT(Curves, 0);
    TFlashChar* Space = Font.FindChar(' ');
    // The space glyph has no edges, only non-edge records.
    for (TSWFShapeRecord* R : Space->GetShapeRecords()) {
        EXPECT_NE(R->RecordKind, srStraightEdge);
        EXPECT_NE(R->RecordKind, srCurvedEdge);
    }
    EXPECT_EQ(Space->Advance, 326);   // 651 of 2048 units
}

TEST(FlashFont, TextExtentAtFontSize) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    TFlashFont* Font = Movie.AddFont();
    Font->Name = "Arial";   // Liberation Sans: "A" is 683 of 1024 units
    Font->SetSize(12);
    // The extent of "AA" is the size-scaled sum of two advances of 683 units, that is 1366. The
    // narrow string and the UTF-16 string must agree.
    const TSize Size = Font->GetTextExtent(std::string("AA"));
    EXPECT_EQ(Size.cx, Font->ScaleToSize(1366));
    EXPECT_EQ(Font->GetTextExtent(std::u16string(u"AA")).cx, Size.cx);
}

TEST(FlashFont, WritesDefineFont2ByUse) {
    struct Case {
        bool Device;
        uint8_t Usage;
        size_t Glyphs;
        bool Layout;
    };
    // Glyphs are written for an embedded font or for static text use. Layout is written only for
    // the embedded font.
    const Case Cases[] = {
        {true, 0, 0, false},                       // device font nobody uses
        {true, TFlashFont::useDynamic, 0, false},  // device font of edit texts: no glyphs (and so no layout)
        {true, TFlashFont::useStatic, 2, false},   // static texts need the glyphs
        {false, TFlashFont::useDynamic, 2, true},  // embedded font of an edit text
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Usage) + 4 * C.Device);
        TFlashMovie Movie(0, 0, 100, 100, 12, true);
        TFlashFont* Font = Movie.AddFont();
        Font->Name = "DejaVu Sans";
        Font->Device = C.Device;
        Font->Usage = C.Usage;
        Font->AddChars("ba");
        auto Tag = WriteAndRead<TSWFDefineFont2>(*Font, 48);
        ASSERT_TRUE(Tag);
        EXPECT_EQ(Tag->FontID, Font->GetCharacterID());
        EXPECT_EQ(Tag->FontName, "DejaVu Sans");
        EXPECT_EQ(Tag->CodeTable.size(), C.Glyphs);
        EXPECT_EQ(Tag->FontFlagsHasLayout, C.Layout);
        if (C.Glyphs) {
            // The code table comes out in ascending order even though "ba" was added.
            EXPECT_EQ(Tag->CodeTable, (std::vector<uint16_t>{'a', 'b'}));
        }
        if (C.Layout) {
            EXPECT_GT(Tag->FontAscent, 0);
            EXPECT_EQ(Tag->FontAdvanceTable.size(), C.Glyphs);
            // With layout written, every entry in the bounds table is all zero.
            for (TSWFRect* R : Tag->FontBoundsTable) EXPECT_EQ(R->XMin() | R->XMax() | R->YMin() | R->YMax(), 0);
        }
    }
}

TEST(FlashFont, LoadsGlyphsFromWrittenFontAndCopies) {
    TFlashMovie Movie(0, 0, 100, 100, 12, true);
    TFlashFont* Source = Movie.AddFont();
    Source->Name = "DejaVu Sans";
    Source->Device = false;
    Source->SetHasLayout(true);
    Source->AddChars("LO");
    TMemoryStream Stream;
    {
        TBitsEngine BE(Stream);
        // The bits engine goes out of scope at the end of the block, before the stream is read.
        Source->WriteToStream(BE);
    }
    // A bare DefineFont2 body: skip the long record header.
    TReadOnlyMemoryStream Body(Stream.Memory() + 6, Stream.Size() - 6);
    TFlashFont Loaded;
    Loaded.LoadFromStream(Body);
    ASSERT_EQ(Loaded.GetCharCount(), 2);
    EXPECT_EQ(Loaded.Name, "DejaVu Sans");
    EXPECT_TRUE(Loaded.GetHasLayout());
    EXPECT_EQ(Loaded.FindChar('L')->Advance, Source->FindChar('L')->Advance);
    // Glyphs loaded from a tag are not marked as used.
    EXPECT_FALSE(Loaded.FindChar('L')->Used);
    auto EdgeCount = [](TFlashChar* Glyph) {
        int Count = 0;
        for (TSWFShapeRecord* R : Glyph->GetShapeRecords()) Count += R->RecordKind == srStraightEdge || R->RecordKind == srCurvedEdge;
        return Count;
    };
    EXPECT_EQ(EdgeCount(Loaded.FindChar('O')), EdgeCount(Source->FindChar('O')));

    TFlashFont Copy;
    // Assign copies the glyphs, their advances and the Device flag from the source font.
    Copy.Assign(*Source);
    EXPECT_EQ(Copy.GetCharCount(), 2);
    EXPECT_EQ(Copy.FindChar('O')->Advance, Source->FindChar('O')->Advance);
    EXPECT_FALSE(Copy.Device);

    // Anything that is no font leaves the font as it is.
    const uint8_t Junk[] = {'F', 'W', 'S', 6, 9, 0, 0, 0};
    TReadOnlyMemoryStream JunkStream(Junk, sizeof Junk);
    Loaded.LoadFromStream(JunkStream);
    EXPECT_EQ(Loaded.GetCharCount(), 2);
}
