// The font calls against FreeType read directly, and against the published metrics of the fonts
// the install script adds (DejaVu Sans, and Liberation Sans standing in for Arial).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Fonts.h"
#include "testsupport/FreeTypeReference.h"

namespace {

struct FontDeleter {
    void operator()(gdi::Font* F) const { DeleteObject(F); }
};
using FontPtr = std::unique_ptr<gdi::Font, FontDeleter>;

FontPtr MakeFont(const char* Face, int32_t Weight = FW_NORMAL, bool Italic = false, int32_t Height = -1024) {
    LOGFONTA LF;
    LF.lfHeight = Height;
    LF.lfWeight = Weight;
    LF.lfItalic = Italic;
    SetFaceName(LF, Face);
    return FontPtr(CreateFontIndirect(LF));
}

struct OutlineSummary {
    std::vector<uint16_t> CurveTypes;
    int32_t XMin = INT32_MAX, YMin = INT32_MAX, XMax = INT32_MIN, YMax = INT32_MIN;   // 16.16
    int Polygons = 0;
    void Take(POINTFX P) {
        const int32_t X = FixedToLong(P.x), Y = FixedToLong(P.y);
        XMin = std::min(XMin, X), XMax = std::max(XMax, X), YMin = std::min(YMin, Y), YMax = std::max(YMax, Y);
    }
};

// Walks a native outline buffer, checking that every record stays inside its polygon.
OutlineSummary Summarise(const std::vector<uint8_t>& Buffer) {
    OutlineSummary S;
    size_t Pos = 0;
    while (Pos < Buffer.size()) {
        TTPOLYGONHEADER H;
        EXPECT_LE(Pos + sizeof H, Buffer.size());
        std::memcpy(&H, &Buffer[Pos], sizeof H);
        EXPECT_EQ(H.dwType, TT_POLYGON_TYPE);
        EXPECT_LE(Pos + H.cb, Buffer.size());
        ++S.Polygons;
        S.Take(H.pfxStart);
        size_t CurvePos = Pos + sizeof H;
        while (CurvePos < Pos + H.cb) {
            uint16_t Head[2];
            std::memcpy(Head, &Buffer[CurvePos], 4);
            S.CurveTypes.push_back(Head[0]);
            CurvePos += 4;
            for (int i = 0; i < Head[1]; ++i, CurvePos += 8) {
                POINTFX P;
                std::memcpy(&P, &Buffer[CurvePos], 8);
                S.Take(P);
            }
        }
        EXPECT_EQ(CurvePos, Pos + H.cb);
        Pos += H.cb;
    }
    return S;
}

std::vector<uint8_t> Outline(HFONT Font, uint32_t Code, const MAT2* Matrix = nullptr) {
    GLYPHMETRICS GM;
    const uint32_t Size = GetGlyphOutline(Font, Code, GGO_NATIVE, &GM, 0, nullptr, Matrix);
    EXPECT_NE(Size, GDI_ERROR);
    std::vector<uint8_t> Buffer(Size == GDI_ERROR ? 0 : Size);
    if (!Buffer.empty()) {
        EXPECT_EQ(GetGlyphOutline(Font, Code, GGO_NATIVE, &GM, Size, Buffer.data(), Matrix), Size);
    }
    return Buffer;
}

// The glyph's control box from FreeType, for the font's family.
FT_BBox FreeTypeBox(HFONT Font, uint32_t Code) { return testsupport::FreeTypeBox(GetFontFamily(Font).c_str(), Code); }

}  // namespace

TEST(Fonts, EnumeratesInstalledFamilyRegularFirst) {
    std::vector<LOGFONTA> Seen;
    EXPECT_TRUE(EnumFonts("dejavu sans", [&](const LOGFONTA& LF) { Seen.push_back(LF); return true; }));
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(GetFaceName(Seen[0]), "DejaVu Sans");
    EXPECT_EQ(Seen[0].lfWeight, FW_NORMAL);
    EXPECT_EQ(Seen[0].lfItalic, 0);

    int Calls = 0;
    EXPECT_FALSE(EnumFonts("DejaVu Sans", [&](const LOGFONTA&) { ++Calls; return false; }));
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(EnumFonts("No Such Family Anywhere", [&](const LOGFONTA&) { ADD_FAILURE(); return false; }));
}

TEST(Fonts, ArialFallsBackToMetricCompatibleFace) {
    FontPtr Font = MakeFont("Arial");
    ASSERT_TRUE(Font);
    EXPECT_EQ(GetFontFamily(Font.get()), "Liberation Sans");
    // Arial's design: 2048 units per em, ascent 1854, descent 434, "A" 1366 wide.
    TEXTMETRICA TM;
    ASSERT_TRUE(GetTextMetrics(Font.get(), TM));
    EXPECT_EQ(TM.tmAscent, 927);
    EXPECT_EQ(TM.tmDescent, 217);
    EXPECT_EQ(TM.tmHeight, 1144);
    EXPECT_EQ(TM.tmInternalLeading, 120);
    ABC Widths[2];
    ASSERT_TRUE(GetCharABCWidths(Font.get(), 'A', 'B', Widths));
    EXPECT_EQ(Widths[0].abcA + int32_t(Widths[0].abcB) + Widths[0].abcC, 683);
    EXPECT_EQ(Widths[1].abcA + int32_t(Widths[1].abcB) + Widths[1].abcC, 683);
    TSize Size;
    ASSERT_TRUE(GetTextExtentPoint32(Font.get(), std::string_view("AB"), Size));
    EXPECT_EQ(Size.cx, 1366);
    EXPECT_EQ(Size.cy, 1144);
    ASSERT_TRUE(GetTextExtentPoint32(Font.get(), std::u16string_view(u"AB"), Size));
    EXPECT_EQ(Size.cx, 1366);
}

TEST(Fonts, HeightSelectsEmOrCellSize) {
    // A cell height of 1144 is the same font as an em of 1024; half the em halves the advance.
    FontPtr Cell = MakeFont("Arial", FW_NORMAL, false, 1144);
    FontPtr Half = MakeFont("Arial", FW_NORMAL, false, -512);
    ABC A1, A2;
    ASSERT_TRUE(GetCharABCWidths(Cell.get(), 'A', 'A', &A1));
    ASSERT_TRUE(GetCharABCWidths(Half.get(), 'A', 'A', &A2));
    EXPECT_EQ(A1.abcA + int32_t(A1.abcB) + A1.abcC, 683);
    EXPECT_EQ(A2.abcA + int32_t(A2.abcB) + A2.abcC, 342);
}

TEST(Fonts, BoldAndItalicPickTheirFaces) {
    FontPtr Bold = MakeFont("DejaVu Sans", FW_BOLD);
    TEXTMETRICA TM;
    ASSERT_TRUE(GetTextMetrics(Bold.get(), TM));
    EXPECT_EQ(TM.tmWeight, FW_BOLD);
    FontPtr Italic = MakeFont("Liberation Serif", FW_NORMAL, true);
    ASSERT_TRUE(GetTextMetrics(Italic.get(), TM));
    EXPECT_EQ(TM.tmItalic, 1);
}

TEST(Fonts, StraightGlyphHasOnlyLinesWithinFreeTypeBounds) {
    FontPtr Font = MakeFont("DejaVu Sans");
    const OutlineSummary S = Summarise(Outline(Font.get(), 'L'));
    EXPECT_EQ(S.Polygons, 1);
    ASSERT_FALSE(S.CurveTypes.empty());
    for (uint16_t T : S.CurveTypes) EXPECT_EQ(T, TT_PRIM_LINE);
    const FT_BBox Box = FreeTypeBox(Font.get(), 'L');
    EXPECT_NEAR(S.XMin / 65536.0, Box.xMin, 1.0);
    EXPECT_NEAR(S.XMax / 65536.0, Box.xMax, 1.0);
    EXPECT_NEAR(S.YMin / 65536.0, Box.yMin, 1.0);
    EXPECT_NEAR(S.YMax / 65536.0, Box.yMax, 1.0);
}

TEST(Fonts, RoundGlyphHasQuadraticSplinesAndMatrixApplies) {
    FontPtr Font = MakeFont("DejaVu Sans");
    const OutlineSummary S = Summarise(Outline(Font.get(), 'O'));
    EXPECT_EQ(S.Polygons, 2);
    EXPECT_NE(std::find(S.CurveTypes.begin(), S.CurveTypes.end(), TT_PRIM_QSPLINE), S.CurveTypes.end());
    const FT_BBox Box = FreeTypeBox(Font.get(), 'O');
    EXPECT_NEAR(S.YMax / 65536.0, Box.yMax, 1.0);
    // A matrix that doubles x widens the outline.
    MAT2 Twice{LongToFixed(2 << 16), LongToFixed(0), LongToFixed(0), LongToFixed(1 << 16)};
    const OutlineSummary W = Summarise(Outline(Font.get(), 'O', &Twice));
    EXPECT_NEAR(W.XMax / 65536.0, 2 * S.XMax / 65536.0, 1.0);
}

TEST(Fonts, SpaceHasNoOutlineButAnAdvance) {
    FontPtr Font = MakeFont("DejaVu Sans");
    GLYPHMETRICS GM;
    EXPECT_EQ(GetGlyphOutline(Font.get(), ' ', GGO_NATIVE, &GM, 0, nullptr, nullptr), 0u);
    ABC W;
    ASSERT_TRUE(GetCharABCWidths(Font.get(), ' ', ' ', &W));
    EXPECT_EQ(W.abcA + int32_t(W.abcB) + W.abcC, 326);   // DejaVu Sans: 651 of 2048
}

TEST(Fonts, GlyphIndexIsZeroForCharactersTheFaceLacks) {
    // DejaVu Sans has Latin letters but no Hiragana; a dead handle has no glyphs.
    FontPtr Font = MakeFont("DejaVu Sans");
    EXPECT_NE(GetGlyphIndex(Font.get(), 'A'), 0u);
    EXPECT_NE(GetGlyphIndex(Font.get(), 'A'), GetGlyphIndex(Font.get(), 'B'));
    EXPECT_EQ(GetGlyphIndex(Font.get(), 0x3042), 0u);
    EXPECT_EQ(GetGlyphIndex(nullptr, 'A'), 0u);
}

TEST(Fonts, BadHandlesAndSmallBuffersFail) {
    FontPtr Font = MakeFont("DejaVu Sans");
    const uint32_t Size = GetGlyphOutline(Font.get(), 'L', GGO_NATIVE, nullptr, 0, nullptr, nullptr);
    ASSERT_GT(Size, 16u);
    std::vector<uint8_t> Small(Size - 1);
    EXPECT_EQ(GetGlyphOutline(Font.get(), 'L', GGO_NATIVE, nullptr, Size - 1, Small.data(), nullptr), GDI_ERROR);
    gdi::Font* Dead = Font.release();
    EXPECT_TRUE(DeleteObject(Dead));
    EXPECT_FALSE(DeleteObject(Dead));
    TEXTMETRICA TM;
    EXPECT_FALSE(GetTextMetrics(Dead, TM));
    EXPECT_EQ(GetGlyphOutline(Dead, 'L', GGO_NATIVE, nullptr, 0, nullptr, nullptr), GDI_ERROR);
}

TEST(Fonts, FontsOfOneFileKeepTheirOwnSizeAndOutliveEachOther) {
    // Fonts made from one font file share what was read of it: each must still draw at its own
    // size, undisturbed by another's size or rotation, and go on working when the other is freed.
    auto Render = [](HFONT Font, int32_t Escapement) {
        TGlyphImage Image;
        EXPECT_TRUE(RenderGlyphRotated(Font, 'H', true, Escapement, Image));
        return Image;
    };
    FontPtr Small = MakeFont("DejaVu Sans", FW_NORMAL, false, -12);
    FontPtr Large = MakeFont("DejaVu Sans", FW_NORMAL, false, -40);
    const TGlyphImage First = Render(Small.get(), 0);
    const TGlyphImage Turned = Render(Large.get(), 900);
    const TGlyphImage Again = Render(Small.get(), 0);
    EXPECT_EQ(Again.Coverage, First.Coverage);
    EXPECT_EQ(std::pair(Again.Width, Again.Height), std::pair(First.Width, First.Height));
    // A quarter turn lays the large H on its side: about 40/12 of the small one's height across.
    EXPECT_NEAR(double(Turned.Width) / First.Height, 40.0 / 12.0, 0.5);
    Large.reset();
    EXPECT_EQ(Render(Small.get(), 0).Coverage, First.Coverage);
    FontPtr LargeAgain = MakeFont("DejaVu Sans", FW_NORMAL, false, -40);
    EXPECT_EQ(Render(LargeAgain.get(), 900).Coverage, Turned.Coverage);
    // Glyphs rendered for a font serve every font made on the file at that size, none at another.
    Small.reset();
    FontPtr SmallAgain = MakeFont("DejaVu Sans", FW_NORMAL, false, -12);
    FontPtr Larger = MakeFont("DejaVu Sans", FW_NORMAL, false, -13);
    EXPECT_EQ(Render(SmallAgain.get(), 0).Coverage, First.Coverage);
    EXPECT_NE(Render(Larger.get(), 0).Coverage, First.Coverage);
    // So are advances: fonts made anew at one size, at a size one pixel apart and on another face
    // each measure a character as the text extent (worked out without any kept advance) does.
    FontPtr Bold = MakeFont("DejaVu Sans", FW_BOLD, false, -13);
    for (HFONT Font : {SmallAgain.get(), Larger.get(), Bold.get(), LargeAgain.get(), SmallAgain.get()})
        for (const char16_t Code : {u'W', u'i', u'W'}) {
            TSize Extent{};
            ASSERT_TRUE(GetTextExtentPoint32(Font, std::u16string(1, Code), Extent));
            EXPECT_EQ(GetCharAdvance(Font, Code), Extent.cx) << GetFontEmSize(Font) << " " << char(Code);
        }
    EXPECT_NE(GetCharAdvance(SmallAgain.get(), u'W'), GetCharAdvance(Larger.get(), u'W'));
}

TEST(Fonts, ThreadsSharingAFontMeasureAsOneThreadDoes) {
    // Measuring loads glyphs into the face's one glyph slot, and fonts are made and freed on one
    // FreeType library: threads that share a font while others come and go get the answers a
    // single thread gets.
    FontPtr Font = MakeFont("DejaVu Sans", FW_NORMAL, false, -40);
    const std::u16string Text = u"The quick brown fox jumps over the lazy dog 0123456789";
    auto Measure = [&](TSize& Extent, int32_t& WidthOfW, uint32_t& OutlineSize) {
        GetTextExtentPoint32(Font.get(), Text, Extent);
        ABC Widths[1];
        GetCharABCWidths(Font.get(), 'W', 'W', Widths);
        WidthOfW = int32_t(Widths[0].abcB);
        OutlineSize = GetGlyphOutline(Font.get(), u'@', GGO_NATIVE, nullptr, 0, nullptr, nullptr);
    };
    TSize Expected{};
    int32_t ExpectedW = 0;
    uint32_t ExpectedOutline = 0;
    Measure(Expected, ExpectedW, ExpectedOutline);
    ASSERT_GT(Expected.cx, 0);
    std::vector<int> Mismatches(6, 0);
    std::vector<std::thread> Threads;
    for (size_t t = 0; t < Mismatches.size(); ++t)
        Threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 3 == 2) {
                    FontPtr Passing = MakeFont("DejaVu Serif", FW_BOLD, false, -12);
                    continue;
                }
                TSize Extent{};
                int32_t WidthOfW = 0;
                uint32_t OutlineSize = 0;
                Measure(Extent, WidthOfW, OutlineSize);
                if (Extent.cx != Expected.cx || WidthOfW != ExpectedW || OutlineSize != ExpectedOutline) ++Mismatches[t];
            }
        });
    for (std::thread& T : Threads) T.join();
    for (int Count : Mismatches) EXPECT_EQ(Count, 0);
}
