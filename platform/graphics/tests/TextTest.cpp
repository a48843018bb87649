// Text on contexts and canvases: metrics and extents, where the ink of drawn text lands, clipping,
// DrawText layout (calc-rect sizes, ellipses, prefixes), metafile recording of text, TFont.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>

#include "GraphicsTestUtil.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "graphics/Text.h"
#include "testsupport/TestSupport.h"

using gtest_graphics::Surface;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Assembles four bytes starting at offset at, lowest first, as metafile records store them; bytes
// 01 02 00 00 give 513. Callers check that a record header lies inside the buffer before reading
// it.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A font of Fonts.h freed at the end of the scope.
struct ScopedFont {
    // A negative height asks for the em size in pixels rather than the cell height; Arial at -20
    // gives a 22-pixel cell.
    explicit ScopedFont(const char* face, int height = -16, int weight = FW_NORMAL) {
        LOGFONTA lf;
        lf.lfHeight = height;
        lf.lfWeight = weight;
        SetFaceName(lf, face);
        font = CreateFontIndirect(lf);
    }
    // The font must no longer be selected when this runs, because a selected font cannot be
    // deleted; a test that frees the font itself sets font to nullptr first.
    ~ScopedFont() { DeleteObject(font); }
    HFONT font = nullptr;
};

// A white 32-bit surface with a font selected, black text on a transparent background.
struct TextSurface : Surface {
    // w and h are kept so Ink can scan the whole surface.
    TextSurface(int width, int height, HFONT font) : Surface(width, height, 32), w(width), h(height) {
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    // Deselecting here lets the ScopedFont, declared before the surface and so destroyed after it,
    // delete its font.
    ~TextSurface() { SelectObject(dc, HFONT(nullptr)); }
    // The bounding box of pixels that are not white (empty when there are none).
    TRect Ink() const {
        // Starts inverted, with right and bottom before left and top, so the first ink pixel sets
        // all four edges.
        TRect r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Get(x, y) != kWhite) r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                                                   std::max(r.Bottom, y + 1)};
        // A box that no pixel touched is normalised to TRect{}, so tests can compare with an empty
        // rectangle directly.
        return r.IsEmpty() ? TRect{} : r;
    }
    // Counts the non-white pixels of row y in the half-open span [from, to).
    int InkInRow(int y, int from, int to) const {
        int n = 0;
        for (int x = from; x < to; ++x) n += Get(x, y) != kWhite;
        return n;
    }
    int w, h;
};

// Edges may coincide: an ink box that reaches the cell's right edge exactly still counts as
// inside.
bool Inside(const TRect& inner, const TRect& outer) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

}  // namespace

TEST(Text, UsualWindowsFacesMapToInstalledFamilies) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tahoma", "DejaVu Sans"},          {"MS Sans Serif", "DejaVu Sans"},     {"Verdana", "DejaVu Sans"},
        {"Segoe UI", "DejaVu Sans"},        {"Arial", "Liberation Sans"},         {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"}, {"arial", "Liberation Sans"},
    };
    // The last case differs only in letter case, so the face lookup ignores case.
    for (const auto& [face, family] : cases) {
        ScopedFont f(face);
        ASSERT_NE(f.font, nullptr) << face;
        EXPECT_EQ(GetFontFamily(f.font), family) << face;
    }
}

TEST(Text, ContextMeasuresWithTheSelectedFont) {
    ScopedFont f("Arial", -20);
    TextSurface s(10, 10, f.font);
    TSize fromDC, fromFont;
    // The context's selected font and the bare font handle must measure the same string alike.
    ASSERT_TRUE(GetTextExtentPoint32(s.dc, u"Hello, world", fromDC));
    ASSERT_TRUE(GetTextExtentPoint32(f.font, u"Hello, world", fromFont));
    EXPECT_EQ(fromDC.cx, fromFont.cx);
    EXPECT_EQ(fromDC.cy, fromFont.cy);
    // Arial's design: ascent 1854 + descent 434 of 2048 units at 20 pixels: 18 + 4.
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetrics(s.dc, tm));
    EXPECT_EQ(tm.tmAscent, 18);
    EXPECT_EQ(tm.tmDescent, 4);
    // The extent's height is the cell height, ascent plus descent: 18 + 4 = 22.
    EXPECT_EQ(fromDC.cy, 22);
    EXPECT_EQ(GetCurrentFont(s.dc), f.font);
    // A selected font cannot be deleted; deselecting gives it back.
    EXPECT_FALSE(DeleteObject(f.font));
    // SelectObject returns the font it replaces, and after deselecting no font is current.
    EXPECT_EQ(SelectObject(s.dc, HFONT(nullptr)), f.font);
    EXPECT_EQ(GetCurrentFont(s.dc), nullptr);
    SelectObject(s.dc, f.font);
}

TEST(Text, TextOutInkStaysInsideTheCellAndFollowsTheAlignment) {
    ScopedFont f("DejaVu Sans", -20);
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    TSize size;
    GetTextExtentPoint32(f.font, u"Wave", size);
    // For TA_CENTER the left edge is 100 - size.cx / 2 with integer division, so a 51-pixel width
    // gives a cell from 75 to 126.
    struct Case {
        uint32_t align;
        TRect cell;   // where the character cells lie for the reference point (100, 40)
    } cases[] = {
        {TA_LEFT | TA_TOP, {100, 40, 100 + size.cx, 40 + tm.tmHeight}},
        {TA_RIGHT | TA_TOP, {100 - size.cx, 40, 100, 40 + tm.tmHeight}},
        {TA_CENTER | TA_BASELINE, {100 - size.cx / 2, 40 - tm.tmAscent, 100 - size.cx / 2 + size.cx, 40 + tm.tmDescent}},
        {TA_LEFT | TA_BOTTOM, {100, 40 - tm.tmHeight, 100 + size.cx, 40}},
    };
    // Each alignment gets a fresh white surface so ink from an earlier case cannot widen the box.
    for (const Case& c : cases) {
        TextSurface s(200, 100, f.font);
        SetTextAlign(s.dc, c.align);
        ASSERT_TRUE(TextOut(s.dc, 100, 40, u"Wave"));
        TRect ink = s.Ink();
        EXPECT_FALSE(ink.IsEmpty()) << c.align;
        EXPECT_TRUE(Inside(ink, c.cell)) << c.align << ": ink " << ink.Left << "," << ink.Top << "," << ink.Right << ","
                                         << ink.Bottom;
        // Capital letters reach close to the cell's top and both ends.
        EXPECT_LE(ink.Left - c.cell.Left, 2) << c.align;
        EXPECT_LE(c.cell.Right - ink.Right, 3) << c.align;
    }
}

TEST(Text, OpaqueBackgroundAndClippedText) {
    ScopedFont f("DejaVu Sans", -20);
    TextSurface s(200, 60, f.font);
    TSize size;
    GetTextExtentPoint32(f.font, u"Clipped", size);
    SetBkMode(s.dc, OPAQUE);
    SetBkColor(s.dc, RGB(0, 0, 255));
    // Opaque mode fills exactly the character cells.
    TextOut(s.dc, 10, 5, u"Clipped");
    // The opaque fill covers [10, 10 + cx) × [5, 5 + cy): both corner pixels are blue and the
    // first pixel past each edge is still white.
    EXPECT_EQ(s.Get(10, 5), RGB(0, 0, 255));
    EXPECT_EQ(s.Get(10 + size.cx - 1, 5 + size.cy - 1), RGB(0, 0, 255));
    EXPECT_EQ(s.Get(9, 5), kWhite);
    EXPECT_EQ(s.Get(10 + size.cx, 5), kWhite);
    EXPECT_EQ(s.Get(10, 5 + size.cy), kWhite);

    // ETO_CLIPPED keeps everything inside the rectangle; ETO_OPAQUE fills it.
    TextSurface t(200, 60, f.font);
    SetBkColor(t.dc, RGB(255, 255, 0));
    TRect clip{20, 10, 50, 20};
    // The text starts left of and above the clip box, so only part of it can land inside.
    ASSERT_TRUE(ExtTextOut(t.dc, 10, 5, ETO_CLIPPED | ETO_OPAQUE, &clip, u"Clipped"));
    EXPECT_TRUE(Inside(t.Ink(), clip));
    TextSurface u(200, 60, f.font);
    SetBkColor(u.dc, RGB(255, 255, 0));
    // With no characters only the opaque fill is drawn, and since yellow is not white the ink box
    // equals the clip rectangle.
    ASSERT_TRUE(ExtTextOut(u.dc, 0, 0, ETO_OPAQUE, &clip, u""));
    EXPECT_EQ(u.Ink(), clip);
    EXPECT_EQ(u.Get(20, 10), RGB(255, 255, 0));
    int dark = 0;
    // Yellow has a red channel of 255, so a red value under 128 picks out only the glyph pixels
    // inside t's clip box.
    for (int y = 10; y < 20; ++y)
        for (int x = 20; x < 50; ++x) dark += GetRValue(t.Get(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

TEST(Text, AdvancesAndCurrentPosition) {
    ScopedFont f("DejaVu Sans", -16);
    TextSurface s(200, 40, f.font);
    // Given advances place each character: "ii" 50 pixels apart.
    const int dx[] = {50, 50};
    // With these advances the first "i" sits at 10 and the second at 60; two narrow glyphs 50
    // apart give an ink box at least 50 but under 60 wide.
    ExtTextOut(s.dc, 10, 5, 0, nullptr, u"ii", dx);
    TRect ink = s.Ink();
    EXPECT_GE(ink.Width(), 50);
    EXPECT_LT(ink.Width(), 60);
    // TA_UPDATECP draws at the current position and moves it by the text's width.
    TextSurface t(200, 40, f.font);
    SetTextAlign(t.dc, TA_UPDATECP);
    MoveToEx(t.dc, 30, 10, nullptr);
    // Under TA_UPDATECP the coordinates passed are ignored and the text starts at the current
    // position (30, 10).
    TextOut(t.dc, 0, 0, u"abc");
    TPoint position;
    GetCurrentPositionEx(t.dc, &position);
    TSize size;
    GetTextExtentPoint32(f.font, u"abc", size);
    // The position moves by exactly the extent's width, and no ink appears left of where it
    // started.
    EXPECT_EQ(position.X, 30 + size.cx);
    EXPECT_GE(t.Ink().Left, 30);

    // A line longer than one batch of look-ups, with a tab and a character outside the basic
    // plane, moves the position by the characters' own advances (a control character's is 0).
    std::u16string line;
    int sum = 0;
    // 150 letters cycle through a to z; sum collects each advance the drawing should move by.
    for (int i = 0; i < 150; ++i) {
        const char16_t c = char16_t(u'a' + i % 26);
        line += c;
        sum += GetCharAdvance(f.font, c);
        if (i == 63) {
            // U+1D400 is a surrogate pair, two char16_t units that must advance as one character;
            // the tab adds nothing to sum.
            line += u"\t\U0001D400";
            sum += GetCharAdvance(f.font, 0x1D400);
        }
    }
    // Restarting at x = 0 makes the final position equal the sum directly.
    MoveToEx(t.dc, 0, 10, nullptr);
    TextOut(t.dc, 0, 0, line);
    GetCurrentPositionEx(t.dc, &position);
    EXPECT_EQ(position.X, sum);
}

TEST(Text, DrawTextCalcRect) {
    ScopedFont f("DejaVu Sans", -16);
    TextSurface s(10, 10, f.font);
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    auto width = [&](std::u16string_view text) {
        TSize size;
        GetTextExtentPoint32(f.font, text, size);
        return size.cx;
    };
    // Each line of a calculated rectangle is one cell height tall, so n lines give n × lh.
    const int lh = tm.tmHeight;
    // A box exactly as wide as the whole phrase holds it on one line.
    const int space = width(u"The quick brown fox");
    struct Case {
        const char16_t* text;
        uint32_t format;
        int rectWidth;
        int expectWidth, expectHeight;
    } cases[] = {
        {u"Hello", DT_SINGLELINE, 300, width(u"Hello"), lh},
        {u"a\r\nlonger\nb", 0, 300, width(u"longer"), 3 * lh},
        {u"a\r\nlonger\nb", DT_SINGLELINE, 300, width(u"a longer b"), lh},
        // Word breaks: three words in a box one word wide.
        {u"The quick brown fox", DT_WORDBREAK, width(u"brown") + 2, width(u"brown"), 4 * lh},
        {u"The quick brown fox", DT_WORDBREAK, space, space, lh},
        // A word wider than the box runs on; an edit control breaks it.
        {u"Incomprehensibilities", DT_WORDBREAK, 40, width(u"Incomprehensibilities"), lh},
        // Prefixes take no room.
        {u"&Open && close", DT_SINGLELINE, 300, width(u"Open & close"), lh},
        {u"&Open && close", DT_SINGLELINE | DT_NOPREFIX, 300, width(u"&Open && close"), lh},
        {u"", 0, 300, 0, 0},
    };
    for (const Case& c : cases) {
        // The rectangle starts one pixel tall; DT_CALCRECT keeps its left and top, sets right and
        // bottom to the text's size, and returns the height, bottom minus top.
        TRect r{5, 7, 5 + c.rectWidth, 8};
        int height = DrawText(s.dc, std::u16string_view(c.text), r, c.format | DT_CALCRECT);
        EXPECT_EQ(height, c.expectHeight) << A(c.text);
        EXPECT_EQ(r, (TRect{5, 7, 5 + c.expectWidth, 7 + c.expectHeight})) << A(c.text);
    }
    // An edit control breaks inside the word: every line fits.
    TRect r{0, 0, 40, 0};
    // With DT_EDITCONTROL a word wider than the box is split, so the 40-pixel box needs more than
    // two lines and its width never grows past 40.
    int height = DrawText(s.dc, u"Incomprehensibilities", r, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    EXPECT_GT(height, 2 * lh);
    EXPECT_LE(r.Right, 40);
    // The surface is only 10 pixels square and white, so any drawing at the rectangle's position
    // would show as ink.
    EXPECT_EQ(s.Ink(), TRect{}) << "calc rect draws nothing";
}

TEST(Text, DrawTextEllipsesModifyTheString) {
    ScopedFont f("DejaVu Sans", -12);
    TextSurface s(400, 40, f.font);
    auto width = [&](std::u16string_view text) {
        TSize size;
        GetTextExtentPoint32(f.font, text, size);
        return size.cx;
    };
    struct Case {
        std::u16string text;
        uint32_t format;
        std::u16string fitTo;       // the box is exactly as wide as this
        std::u16string expect;
    } cases[] = {
        {u"Hello wonderful world", DT_END_ELLIPSIS, u"Hello wond...", u"Hello wond..."},
        {u"Hello wonderful world", DT_WORD_ELLIPSIS, u"Hello wond...", u"Hello..."},
        {u"Short", DT_END_ELLIPSIS, u"Short", u"Short"},
        {u"C:\\Program Files\\Varnel\\flickwright.exe", DT_PATH_ELLIPSIS, u"C:\\Prog...\\flickwright.exe",
         u"C:\\Prog...\\flickwright.exe"},
        {u"/home/user/movies/clip.swf", DT_PATH_ELLIPSIS, u".../clip.swf", u".../clip.swf"},
        {u"/home/user/movies/clip.swf", DT_PATH_ELLIPSIS | DT_END_ELLIPSIS, u".../cl...", u".../cl..."},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        // Since fitTo is measured with the same font, the expected shortened string just fits the
        // box and one more character would not.
        TRect r{0, 0, width(c.fitTo), 30};
        // DT_MODIFYSTRING writes the shortened text back into text, which is why each case works
        // on a copy.
        EXPECT_GT(DrawText(s.dc, text, r, c.format | DT_SINGLELINE | DT_MODIFYSTRING), 0);
        EXPECT_EQ(A(text), A(c.expect)) << A(c.text);
    }
}

TEST(Text, PrefixUnderlinesTheMarkedCharacter) {
    ScopedFont f("DejaVu Sans", -16);
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    TDecorationMetrics lines;
    ASSERT_TRUE(GetDecorationMetrics(f.font, lines));
    // The drawing box's top is 4 and the baseline lies ascent below it; the underline starts
    // UnderlineOffset rows further down.
    const int row = 4 + tm.tmAscent + lines.UnderlineOffset;   // the underline's first row
    TSize before, marked;
    // The prefix "&" takes no room, so the marked "e" starts after the width of "Op".
    GetTextExtentPoint32(f.font, u"Op", before);
    GetTextExtentPoint32(f.font, u"e", marked);
    auto draw = [&](uint32_t format, TextSurface& s) {
        // Every draw uses the same box with its left at 10, so the column positions below add 10.
        TRect r{10, 4, 300, 40};
        DrawText(s.dc, u"Op&en file", r, format | DT_SINGLELINE);
    };
    TextSurface shown(320, 40, f.font);
    draw(0, shown);
    // The underline spans "e" exactly, just below the baseline.
    EXPECT_EQ(shown.InkInRow(row, 10 + before.cx, 10 + before.cx + marked.cx), marked.cx);
    EXPECT_EQ(shown.Get(10 + before.cx - 1, row), kWhite);
    EXPECT_EQ(shown.Get(10 + before.cx + marked.cx, row), kWhite);

    TextSurface hidden(320, 40, f.font);
    draw(DT_HIDEPREFIX, hidden);
    // With the prefix hidden the row under the "e" is no longer full.
    EXPECT_LT(hidden.InkInRow(row, 10 + before.cx, 10 + before.cx + marked.cx), marked.cx);

    TextSurface only(320, 40, f.font);
    draw(DT_PREFIXONLY, only);
    // DT_PREFIXONLY draws the underline alone, so the ink is exactly its rectangle,
    // UnderlineThickness rows tall.
    EXPECT_EQ(only.Ink(), (TRect{10 + before.cx, row, 10 + before.cx + marked.cx, row + lines.UnderlineThickness}));
}

TEST(Text, DrawTextAlignsAndClips) {
    ScopedFont f("DejaVu Sans", -16);
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    TSize size;
    GetTextExtentPoint32(f.font, u"Mid", size);
    TRect box{20, 10, 180, 70};
    // Centring divides the free space with integer division: in the 160 × 60 box, text 31 wide
    // starts at 20 + 64 = 84.
    struct Case {
        uint32_t format;
        TRect cell;
    } cases[] = {
        {DT_SINGLELINE, {20, 10, 20 + size.cx, 10 + tm.tmHeight}},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, {180 - size.cx, 70 - tm.tmHeight, 180, 70}},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER,
         {20 + (160 - size.cx) / 2, 10 + (60 - tm.tmHeight) / 2, 20 + (160 - size.cx) / 2 + size.cx,
          10 + (60 - tm.tmHeight) / 2 + tm.tmHeight}},
    };
    for (const Case& c : cases) {
        TextSurface s(200, 80, f.font);
        TRect r = box;
        DrawText(s.dc, u"Mid", r, c.format);
        TRect ink = s.Ink();
        EXPECT_FALSE(ink.IsEmpty());
        EXPECT_TRUE(Inside(ink, c.cell)) << c.format;
    }
    // Text wider than the box is cut at its edge, unless DT_NOCLIP.
    TextSurface s(200, 80, f.font);
    // The 20-pixel box is far narrower than the word; without DT_NOCLIP all ink stays inside it,
    // with it the ink runs at least 20 pixels past its right edge.
    TRect narrow{20, 10, 40, 70};
    DrawText(s.dc, u"Overflowing", narrow, DT_SINGLELINE);
    EXPECT_TRUE(Inside(s.Ink(), narrow));
    TextSurface n(200, 80, f.font);
    DrawText(n.dc, u"Overflowing", narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(n.Ink().Right, 60);
}

TEST(Text, RightToLeftReadingMovesNeutralsToTheLeft) {
    ScopedFont f("DejaVu Sans", -16);
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    TSize bang;
    GetTextExtentPoint32(f.font, u"!", bang);
    // "abc!" read right to left shows "!abc": the "!" (taller than "a") comes first.
    auto tallInkAtStart = [&](uint32_t format) {
        TextSurface s(200, 40, f.font);
        TRect r{10, 5, 190, 35};
        DrawText(s.dc, u"abc!", r, DT_SINGLELINE | format);
        int n = 0;
        // Only the top two fifths of the ascent are scanned, where the "!" reaches but a
        // lower-case "a" does not; with an ascent of 15 that is rows 5 to 10, over the box's first
        // bang.cx columns.
        for (int y = 5; y < 5 + tm.tmAscent * 2 / 5; ++y) n += s.InkInRow(y, 10, 10 + bang.cx);
        return n;
    };
    EXPECT_EQ(tallInkAtStart(0), 0);
    EXPECT_GT(tallInkAtStart(DT_RTLREADING), 0);
}

TEST(Text, RecordedTextPlaysBack) {
    ScopedFont f("DejaVu Sans", -20);
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, nullptr);
    SelectObject(rec, f.font);
    SetBkMode(rec, TRANSPARENT);
    ASSERT_TRUE(TextOut(rec, 10, 10, u"Rec"));
    SelectObject(rec, HFONT(nullptr));
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    // The font record names the face; the text record carries the string and its advances.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, uint32_t(bytes.size()), bytes.data());
    bool sawFont = false, sawText = false;
    // Each record begins with its type and its byte size, so adding the size steps to the next
    // record.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint32_t type = LE32(bytes, at), size = LE32(bytes, at + 4);
        // A size under 8, or one running past the buffer, would stall or overrun the walk, so the
        // loop ends there.
        if (size < 8 || at + size > bytes.size()) break;
        if (type == EMR_EXTCREATEFONTINDIRECTW) {
            sawFont = true;
            // After the 8-byte header and the 4-byte font index comes the LOGFONTW, whose first
            // field is the height.
            EXPECT_EQ(int32_t(LE32(bytes, at + 12)), -20);
            // The face name starts 28 bytes into the LOGFONTW and is stored as UTF-16, so its
            // first byte is the face's first letter.
            EXPECT_EQ(bytes[at + 12 + 28], 'D');
        }
        if (type == EMR_EXTTEXTOUTW) {
            sawText = true;
            // Offsets in the text record count from its start: the character count at 44, the
            // string's offset at 48 and the advances' offset at 72.
            EXPECT_EQ(LE32(bytes, at + 44), 3u);
            uint32_t offString = LE32(bytes, at + 48);
            EXPECT_EQ(bytes[at + offString], 'R');
            // UTF-16 takes two bytes a character, so byte 4 of the string is its third character,
            // "c".
            EXPECT_EQ(bytes[at + offString + 4], 'c');
            TSize size3;
            GetTextExtentPoint32(f.font, u"R", size3);
            EXPECT_EQ(int32_t(LE32(bytes, at + LE32(bytes, at + 72))), size3.cx);
        }
        at += size;
    }
    EXPECT_TRUE(sawFont);
    EXPECT_TRUE(sawText);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(mf, sizeof header, &header);
    TSize size;
    GetTextExtentPoint32(f.font, u"Rec", size);
    // The header's bounds are inclusive, hence the minus one on the right and bottom.
    EXPECT_EQ(header.rclBounds, (TRect{10, 10, 10 + size.cx - 1, 10 + size.cy - 1}));
    // Played back at its own size, the ink lies in the recorded cells.
    TextSurface s(120, 60, f.font);
    // Adding one back turns the inclusive bounds into a frame as large as the recording, so
    // playback is unscaled.
    TRect frame{header.rclBounds.Left, header.rclBounds.Top, header.rclBounds.Right + 1, header.rclBounds.Bottom + 1};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc, mf, &frame));
    EXPECT_FALSE(s.Ink().IsEmpty());
    // The expected box allows two pixels around the recorded cells.
    EXPECT_TRUE(Inside(s.Ink(), TRect{8, 8, 12 + size.cx, 12 + size.cy}));
    DeleteEnhMetaFile(mf);
}

TEST(Text, FontAndCanvasText) {
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    // The expected heights match points × 96 / 72, rounded: 8 points give 10.67, so -11, and 12
    // points give -16.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
    font.SetStyle(fsBold | fsUnderline);
    font.SetName("Arial");
    font.SetName("Arial");
    // Size, style and the first name each notify; setting the same name again does not.
    EXPECT_EQ(changes, 3);
    // Arial resolves to Liberation Sans, as in UsualWindowsFacesMapToInstalledFamilies.
    EXPECT_EQ(GetFontFamily(font.Handle()), "Liberation Sans");
    LOGFONTA lf;
    ASSERT_TRUE(GetObject(font.Handle(), lf));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfUnderline, 1);
    // Assigning a font of the same description keeps the handle (a canvas takes its control's
    // font at every paint) yet still tells of the change; another size makes a new handle.
    TFont same;
    same.Assign(font);
    same.SetColor(clBlue);
    HFONT kept = font.Handle();
    // same differs from font only in colour, so the handle survives while OnChange still fires
    // once.
    font.Assign(same);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(font.Handle(), kept);
    EXPECT_EQ(font.Color(), clBlue);
    same.SetSize(20);
    // A different size creates a new handle whose height follows the new size.
    font.Assign(same);
    EXPECT_EQ(changes, 5);
    ASSERT_TRUE(GetObject(font.Handle(), lf));
    EXPECT_EQ(lf.lfHeight, same.Height());

    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(200, 60);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font().Assign(font);
    canvas.Font().SetColor(clRed);
    // The width grows once the size changes, so TextWidth measures with the font as it currently
    // stands.
    const int wide = canvas.TextWidth("Canvas");
    canvas.Font().SetSize(24);
    EXPECT_GT(canvas.TextWidth("Canvas"), wide);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.TextOut(5, 5, "Canvas");
    // TextOut moves the pen by the text's width along the same row.
    EXPECT_EQ(canvas.PenPos(), (TPoint{5 + canvas.TextWidth("Canvas"), 5}));
    // Red ink, and the underline the style asks for.
    int red = 0;
    // Only pixels of exactly clRed are counted, so partly covered edge pixels do not add to the
    // total.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) red += canvas.Pixels(x, y) == clRed;
    EXPECT_GT(red, 50);
    // TextRect with a solid brush fills the rectangle and keeps the text inside.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(clYellow);
    // With a solid brush TextRect fills [100, 140) × [40, 58) and clips the text to it: (139, 57)
    // is the last pixel filled and columns 140 and 141 stay white.
    canvas.TextRect(TRect{100, 40, 140, 58}, 100, 40, "Clip me");
    EXPECT_EQ(canvas.Pixels(139, 57), clYellow);
    EXPECT_EQ(canvas.Pixels(140, 57), clWhite);
    EXPECT_EQ(canvas.Pixels(141, 45), clWhite);
}

// A sheet of the text features for a person to look at, left in FLICKWRIGHT_ARTIFACTS; decoded
// again by ImageMagick when it is installed.
TEST(Text, FeatureSheetArtifact) {
    TBitmap sheet;
    sheet.SetPixelFormat(TPixelFormat::pf24bit);
    sheet.SetSize(480, 300);
    TCanvas& c = sheet.Canvas();
    c.Brush().SetColor(clBtnFace);
    c.FillRect(TRect{0, 0, 480, 300});
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const char* faces[] = {"Tahoma", "Arial", "Times New Roman", "Courier New", "Verdana"};
    int y = 4;
    for (const char* face : faces) {
        c.Font().SetName(face);
        c.Font().SetSize(10);
        c.TextOut(6, y, std::string(face) + ": The quick brown fox");
        // Each line moves down by the height of "Ag", which spans ascender and descender, plus two
        // pixels.
        y += c.TextHeight("Ag") + 2;
    }
    c.Font().SetName("Tahoma");
    c.Font().SetStyle(fsBold | fsUnderline);
    c.TextOut(6, y, "Bold, underlined");
    c.Font().SetStyle(fsItalic | fsStrikeOut);
    c.TextOut(160, y, "Italic, struck out");
    c.Font().SetStyle(0);
    HDC dc = c.Handle();
    auto box = [&](TRect r, const char* text, uint32_t format) {
        TRect frame = r;
        // BF_ADJUST shrinks frame to the area inside the sunken edge, so the white fill and the
        // text keep off the border.
        DrawEdge(dc, frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillRect(dc, frame, HBRUSH(GetStockObject(WHITE_BRUSH)));
        DrawText(dc, text, frame, format);
    };
    box(TRect{6, 120, 160, 140}, "&File && more", DT_SINGLELINE | DT_VCENTER);
    box(TRect{166, 120, 320, 140}, "Centred", DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    box(TRect{326, 120, 474, 140}, "Right", DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    box(TRect{6, 146, 160, 200}, "Word breaks wrap this text onto several lines", DT_WORDBREAK);
    box(TRect{166, 146, 320, 166}, "An end ellipsis cuts long text", DT_SINGLELINE | DT_END_ELLIPSIS);
    box(TRect{166, 170, 320, 190}, "/home/user/movies/holiday.swf", DT_SINGLELINE | DT_PATH_ELLIPSIS);
    box(TRect{326, 146, 474, 166}, "Read right (to left)!", DT_SINGLELINE | DT_RTLREADING);
    box(TRect{326, 170, 474, 190}, "Col\tTab\tStops", DT_SINGLELINE | DT_EXPANDTABS);
    // Clipped text in an excluded region, and the frame controls.
    SaveDC(dc);
    // The excluded rectangle cuts a hole in the clip region, and RestoreDC below removes it so the
    // later drawing is whole.
    ExcludeClipRect(dc, 40, 210, 80, 230);
    c.Font().SetSize(16);
    c.Font().SetColor(clNavy);
    c.TextOut(6, 206, "Clip region");
    RestoreDC(dc, -1);
    // The frame controls are laid left to right 20 pixels apart, the buttons first and then the
    // scroll arrows.
    int x = 200;
    for (uint32_t state : {DFCS_BUTTONCHECK | DFCS_CHECKED, DFCS_BUTTONRADIO | DFCS_CHECKED, DFCS_BUTTONCHECK}) {
        TRect r{x, 212, x + 13, 225};
        DrawFrameControl(dc, r, DFC_BUTTON, state);
        x += 20;
    }
    for (uint32_t state : {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT | DFCS_INACTIVE}) {
        TRect r{x, 210, x + 17, 227};
        DrawFrameControl(dc, r, DFC_SCROLL, state);
        x += 20;
    }
    TRIVERTEX v[2];
    // TRIVERTEX channels are 16 bits wide, so each colour byte sits in the high byte.
    v[0].x = 6, v[0].y = 240, v[0].Red = 0x0000, v[0].Green = 0x7800, v[0].Blue = 0xD700;
    v[1].x = 474, v[1].y = 260, v[1].Red = 0xB900, v[1].Green = 0xD100, v[1].Blue = 0xEA00;
    // The rectangle runs from vertex 0 to vertex 1 and is filled horizontally from the first
    // colour to the second.
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
    c.Font().SetColor(clWhite);
    c.Font().SetSize(10);
    c.Font().SetStyle(fsBold);
    c.TextOut(12, 243, "Caption on a gradient");
    TRect focus{6, 268, 200, 290};
    c.Font().SetStyle(0);
    c.Font().SetColor(clBtnText);
    DrawText(c.Handle(), "Focus rectangle", focus, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    c.DrawFocusRect(focus);

    testsupport::TempDir dir;
    const std::string bmp = dir.Path() + "text-features.bmp";
    sheet.SaveToFile(bmp);
    // ImageMagick is optional: without convert only the BMP is written.
    if (testsupport::HaveTool("convert")) {
        const std::string png = dir.Path() + "text-features.png";
        ASSERT_EQ(testsupport::RunCommand("convert '" + bmp + "' '" + png + "'"), 0);
        std::string size;
        // identify reads the PNG back, showing that the BMP decoded at the full sheet size.
        testsupport::RunCommand("identify -format '%w %h' '" + png + "'", &size);
        EXPECT_EQ(size, "480 300");
        testsupport::KeepArtifact(png, "text-features.png");
    }
}

TEST(Text, MappedAndPaletteContexts) {
    ScopedFont f("DejaVu Sans", -12);
    // Twice the size through the mapping: twice as wide, still inside the scaled cells.
    TextSurface plain(300, 80, f.font), scaled(300, 80, f.font);
    TextOut(plain.dc, 5, 5, u"Scale");
    // Window extent 1 and viewport extent 2 make each logical unit two pixels, so text at (5, 5)
    // starts at pixel (10, 10).
    SetMapMode(scaled.dc, MM_ANISOTROPIC);
    SetWindowExtEx(scaled.dc, 1, 1, nullptr);
    SetViewportExtEx(scaled.dc, 2, 2, nullptr);
    TextOut(scaled.dc, 5, 5, u"Scale");
    SetMapMode(scaled.dc, MM_TEXT);
    TSize size;
    GetTextExtentPoint32(f.font, u"Scale", size);
    TRect a = plain.Ink(), b = scaled.Ink();
    EXPECT_NEAR(b.Width(), 2 * a.Width(), 3);
    EXPECT_NEAR(b.Height(), 2 * a.Height(), 3);
    // The expected box allows one pixel either side of (10, 10) and of the doubled extent.
    EXPECT_TRUE(Inside(b, TRect{9, 9, 11 + 2 * size.cx, 11 + 2 * size.cy}));

    // Palette bitmaps get two-level glyphs: every pixel is one of the two colours.
    Surface mono(60, 20, 1);
    PatBlt(mono.dc, 0, 0, 60, 20, WHITENESS);
    SelectObject(mono.dc, f.font);
    SetBkMode(mono.dc, TRANSPARENT);
    TextOut(mono.dc, 2, 2, u"Mono");
    // Exactly black pixels are counted; more than 20 shows that the text was drawn.
    int black = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) black += mono.Get(x, y) == RGB(0, 0, 0);
    EXPECT_GT(black, 20);
    // mono is a plain Surface with no deselecting destructor, so the font is released from it
    // here.
    SelectObject(mono.dc, HFONT(nullptr));
}

TEST(Text, DefaultFontIsRecordedAndNothingLeaks) {
    // Counting live objects before the block and again after everything inside it is destroyed
    // shows whether anything was left behind.
    const int live = GdiLiveObjectCount();
    {
        // Text without a selected font records the default font first, so it plays back alike.
        HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        TextOut(rec, 0, 0, u"Default");
        HENHMETAFILE mf = CloseEnhMetaFile(rec);
        std::vector<uint8_t> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
        GetEnhMetaFileBits(mf, uint32_t(bytes.size()), bytes.data());
        int32_t height = 0;
        // The walk keeps the height of the last font record it meets; if none appears the height
        // stays 0 and the check fails.
        for (size_t at = 0; at + 8 <= bytes.size();) {
            uint32_t type = LE32(bytes, at), size = LE32(bytes, at + 4);
            if (size < 8) break;
            if (type == EMR_EXTCREATEFONTINDIRECTW) height = int32_t(LE32(bytes, at + 12));
            at += size;
        }
        EXPECT_EQ(height, DefaultGuiLogFont().lfHeight);
        DeleteEnhMetaFile(mf);
        // A canvas that drew text with several fonts leaves no font or object behind.
        TBitmap bitmap;
        bitmap.SetSize(50, 20);
        bitmap.Canvas().TextOut(0, 0, "One");
        bitmap.Canvas().Font().SetSize(14);
        bitmap.Canvas().TextOut(0, 0, "Two");
        HDC dc = bitmap.Canvas().Handle();
        TRect r{0, 0, 50, 20};
        bitmap.Canvas().Font().SetStyle(fsBold);
        DrawText(dc, "Three", r, DT_SINGLELINE);
    }
    EXPECT_EQ(GdiLiveObjectCount(), live);
}

TEST(Text, MetafileCanvasRecordsItsText) {
    TMetafile metafile;
    metafile.SetWidth(120);
    metafile.SetHeight(40);
    {
        // The canvas lives in its own block, so it is destroyed before the metafile is drawn.
        TMetafileCanvas canvas(metafile, nullptr);
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(16);
        canvas.Font().SetColor(clBlue);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.TextOut(4, 4, "Meta");
    }
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(120, 40);
    // Drawing plays the recording back onto a bitmap of the same size.
    bitmap.Canvas().Draw(0, 0, metafile);
    int blue = 0;
    TRect ink{120, 40, 0, 0};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (bitmap.Canvas().Pixels(x, y) == clBlue) {
                ++blue;
                ink = TRect{std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
            }
    EXPECT_GT(blue, 30);
    // The text is drawn at (4, 4); one pixel of slack is allowed before it.
    EXPECT_GE(ink.Left, 3);
    EXPECT_GE(ink.Top, 3);
}

TEST(Text, BadArgumentsFailCleanly) {
    ScopedFont f("DejaVu Sans", -12);
    TextSurface s(40, 20, f.font);
    // Advances and positions far out of range draw nothing wrong and do not overflow.
    const int huge[] = {INT32_MAX, INT32_MAX, INT32_MAX};
    // The advances and positions sit at the limits of int32_t while the surface is 40 × 20, so
    // nothing may land on it.
    EXPECT_TRUE(ExtTextOut(s.dc, INT32_MAX, INT32_MIN, 0, nullptr, u"abc", huge));
    EXPECT_TRUE(TextOut(s.dc, INT32_MIN, INT32_MAX, u"abc"));
    EXPECT_EQ(s.Ink(), TRect{});
    // Many lines: the height is exact; text past the limit is refused.
    std::u16string many;
    for (int i = 0; i < 5000; ++i) many += u"line\n";
    TEXTMETRICA tm;
    GetTextMetrics(f.font, tm);
    TRect r{0, 0, 100, 0};
    // Each of the 5000 lines ends in a newline, which starts one more, empty, line: 5001 cell
    // heights.
    EXPECT_EQ(DrawText(s.dc, std::u16string_view(many), r, DT_CALCRECT), 5001 * tm.tmHeight);
    // One character over 2^20, 1048577 in all, is past the accepted length.
    std::u16string tooLong((1u << 20) + 1, u'x');
    EXPECT_EQ(DrawText(s.dc, std::u16string_view(tooLong), r, DT_CALCRECT), 0);
    EXPECT_FALSE(TextOut(s.dc, 0, 0, std::u16string_view(tooLong)));
    // A deleted context or font is refused.
    HDC gone = CreateCompatibleDC(nullptr);
    ScopedFont g("Arial");
    SelectObject(gone, g.font);
    // The font is still selected into the context when the context is deleted.
    DeleteDC(gone);
    EXPECT_TRUE(DeleteObject(g.font)) << "deleting the context frees its font";
    // The font is already deleted, so the ScopedFont destructor is given nothing to free.
    g.font = nullptr;
    TSize size;
    // gone now names a deleted context; each call must fail rather than use it.
    EXPECT_FALSE(GetTextExtentPoint32(gone, u"x", size));
    EXPECT_FALSE(TextOut(gone, 0, 0, u"x"));
    TRect any{0, 0, 10, 10};
    EXPECT_EQ(DrawText(gone, u"x", any, 0), 0);
}
