// The formatted text editor: layout of known strings against the font's own measurements, editing
// by synthetic keys and mouse, the clipboard round trip and the control drawn offscreen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "graphics/Clipboard.h"
#include "imagecore/iegdiplus.h"
#include "imageview/ietextc.h"
#include "testsupport/TestSupport.h"

namespace {

// Every expected position is computed from this face and height through Metrics, so the editor's
// default font must use the same two values.
constexpr const char* face = "DejaVu Sans";
constexpr int fontHeight = -16;

// Widths and heights measured by the canvas directly, independent of the layout.
struct Metrics {
    // Only the canvas font of this bitmap is used, never its pixels, so 4 x 4 is enough.
    Metrics(TFontStyles style = 0) {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(4, 4);
        bitmap.Canvas().Font().SetName(face);
        bitmap.Canvas().Font().SetHeight(fontHeight);
        bitmap.Canvas().Font().SetStyle(style);
    }
    int Width(const char* text) { return bitmap.Canvas().TextWidth(std::string_view(text)); }
    int CellHeight() {
        TEXTMETRICA metrics;
        // The drawing call comes first so that the handle's metrics are those of the font set in
        // the constructor. tmHeight is the line height that the layout checks expect.
        bitmap.Canvas().TextWidth(std::string_view("a"));
        GetTextMetrics(bitmap.Canvas().Handle(), metrics);
        return metrics.tmHeight;
    }
    TBitmap bitmap;
};

// Answers every colour question with one colour and counts the questions.
class ColourAnswer : public IDialogProvider {
public:
    // The provider keeps a reference to the caller's counter, so it must be removed before that
    // counter goes out of scope.
    explicit ColourAnswer(int& asked) : asked_(asked) {}
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>&, int&) override { return false; }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor& color, std::vector<TColor>&, bool) override {
        ++asked_;
        color = TColor(0x00FF00);
        return true;
    }
    int MessageBox(const WideString&, const WideString&, uint32_t) override { return IDCANCEL; }

private:
    int& asked_;
};

class TextControl : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>();
        form->SetBounds(0, 0, 400, 300);
        // The form owns the editor, so destroying the form between tests also destroys the editor.
        // The 200-wide box gives the inner width of 198 used by the alignment checks.
        edit = new TIETextControl(form.get());
        edit->SetParent(form.get());
        edit->DefaultFont().SetName(face);
        edit->DefaultFont().SetHeight(fontHeight);
        edit->DefaultFont().SetColor(clBlack);
        edit->DefaultBrush().SetColor(clWhite);
        edit->BoxBrush().SetColor(clWhite);
        edit->BorderPen().SetColor(clBlack);
        edit->SetBounds(0, 0, 200, 100);
    }
    void Load(const std::string& text) {
        // Formats and their flags are cleared before ResetText so nothing lent from an earlier
        // test survives. Update lays the new text out so that CharPos answers for it.
        edit->Text = text;
        edit->HasFormats = edit->HasCharFormats = false;
        edit->Formats.clear();
        edit->CharFormats.clear();
        edit->ResetText();
        edit->Update();
    }
    // The shift state is carried in lParam from bit 24 up, with the repeat and scan-code bits left
    // zero.
    void Key(uint16_t key, TShiftState shift = 0) { edit->Perform(WM_KEYDOWN, key, intptr_t(uint32_t(shift) << 24)); }
    void Type(const std::string& text) {
        // The uint8_t cast keeps bytes above 127 from becoming negative wParam values.
        for (char ch : text) edit->Perform(WM_CHAR, uint8_t(ch), 0);
    }
    // Looks up the character's record through its per-character index into Formats.
    const TIETextFormat& FormatOf(int index) { return edit->Formats[size_t(edit->CharFormats[size_t(index)])]; }

    std::unique_ptr<TForm> form;
    TIETextControl* edit = nullptr;
};

// --- layout ---

TEST_F(TextControl, LineBreaksAfterTheSpaceThatEndsTheFittingWord) {
    Metrics m;
    int a = m.Width("a"), space = m.Width(" "), b = m.Width("b");
    // The inner width is the box width less 2; "b" no longer fits once E + width + 2 reaches it.
    int inner = 3 * a + space + b + 2;
    // Example widths a 9, space 5, b 10 give inner 44 and a box 46 wide, so "aaa " stays on line
    // one and "bbb" wraps.
    edit->SetBounds(0, 0, inner + 2, 100);
    edit->CollectLines = true;
    Load("aaa bbb");
    // Characters start at (1, 1), one pixel inside the border.
    EXPECT_EQ(edit->CharPos(0), Point(1, 1));
    EXPECT_EQ(edit->CharPos(3), Point(1 + 3 * a, 1));
    int lineHeight = m.CellHeight();
    EXPECT_EQ(edit->CharPos(4), Point(1, 1 + lineHeight));
    EXPECT_EQ(edit->CharPos(6), Point(1 + 2 * b, 1 + lineHeight));
    // The break falls after the space: the space stays at the end of the first line.
    EXPECT_EQ(edit->LaidOutText, "aaa \nbbb");

    // A wider box that holds "bbb" too keeps one line; one pixel less wraps the whole word.
    int whole = 3 * a + space + 3 * b + 3;
    edit->SetBounds(0, 0, whole + 2, 100);
    // With inner = whole, the last b ends at whole - 1, which still fits. One pixel less makes the
    // sum reach the inner width, and all of "bbb" moves down.
    EXPECT_EQ(edit->CharPos(6), Point(1 + 3 * a + space + 2 * b, 1));
    edit->SetBounds(0, 0, whole + 1, 100);
    EXPECT_EQ(edit->CharPos(4), Point(1, 1 + lineHeight));
}

TEST_F(TextControl, AWordLongerThanTheLineIsBroken) {
    Metrics m;
    int w = m.Width("w");
    // The inner width is 3w + 3. The fourth w would need 4w + 2, so the word is split after three
    // letters instead of being moved whole.
    edit->SetBounds(0, 0, 3 * w + 2 + 2 + 1, 100);
    Load("wwwww");
    EXPECT_EQ(edit->CharPos(2).Y, 1);
    EXPECT_EQ(edit->CharPos(3), Point(1, 1 + m.CellHeight()));
}

TEST_F(TextControl, AlignmentOfALine) {
    Metrics m;
    int ab = m.Width("a") + m.Width("b");
    struct Row {
        int alignment;
        // Example with ab = 20: right alignment starts at 177 and centre alignment at (198 - 21) /
        // 2 + 1 = 89.
        int firstX;   // W' = 198 for a box 200 wide without margins
    } rows[] = {
        {0, 1},
        {1, 198 - (1 + ab) - 1 + 1},   // right: ends at W' - 1
        {2, (198 - (1 + ab)) / 2 + 1},
    };
    for (const Row& row : rows) {
        edit->DefaultAlignment = row.alignment;
        Load("ab");
        EXPECT_EQ(edit->CharPos(0).X, row.firstX) << "alignment " << row.alignment;
    }
    // A left margin moves a right-aligned line's start but not its end.
    edit->DefaultAlignment = 1;
    edit->Margins[0] = 10;
    Load("ab");
    // W' = 200 - 20 - 2 = 178.
    EXPECT_EQ(edit->CharPos(1).X + m.Width("b"), 178 - 1);
}

TEST_F(TextControl, JustifiedParagraphStretchesAllButItsLastLine) {
    Metrics m;
    int a = m.Width("a"), space = m.Width(" ");
    int inner = 4 * a + space + a + 2;   // "aa aa " fits, the next "a" does not
    edit->SetBounds(0, 0, inner + 2, 100);
    edit->DefaultAlignment = 3;
    Load("aa aa aa");
    // First line: "aa aa" ends at 1 + 4a + space; factor W' / (end + 1).
    int end = 1 + 4 * a + space;
    // Example with a 9 and space 5: inner 52, end 42, factor 52 / 43 = 1.209. The offset 23 of
    // character 3 becomes 27.8, truncated to 27, so the expected x is 28.
    double factor = double(inner) / double(end + 1);
    EXPECT_EQ(edit->CharPos(3).X, 1 + int(std::trunc((2 * a + space) * factor)));
    // Last line unstretched.
    int second = 1 + m.CellHeight();
    // The last line of the paragraph keeps its natural positions.
    EXPECT_EQ(edit->CharPos(6), Point(1, second));
    EXPECT_EQ(edit->CharPos(7), Point(1 + a, second));
}

TEST_F(TextControl, MixedFormatsAdvanceByTheirOwnWidths) {
    Metrics plain, bold(fsBold);
    Load("WWW");
    edit->SetSelection(1, 2);
    // Only the middle W is selected, so the list ends with two records: plain and the toggled
    // style.
    edit->ToggleStyle(0);
    edit->Update();
    EXPECT_EQ(edit->CharPos(1).X, 1 + plain.Width("W"));
    EXPECT_EQ(edit->CharPos(2).X, 1 + plain.Width("W") + bold.Width("W"));
    EXPECT_EQ(edit->Formats.size(), 2u);
}

TEST_F(TextControl, FixedLineHeightAndSpacing) {
    edit->LineHeight = 20;
    edit->LineSpacing = 3;
    Load("a\nb\nc");
    // Each line advances by LineHeight plus LineSpacing, 23 pixels: character 2 starts line two
    // and character 4 starts line three.
    EXPECT_EQ(edit->CharPos(2).Y, 1 + 23);
    EXPECT_EQ(edit->CharPos(4).Y, 1 + 46);
}

TEST_F(TextControl, ZoomDoublesPositionsCaretAndGlyphs) {
    // The extent of the dark pixels of the drawn text.
    auto ink = [this] {
        TBitmap shot;
        shot.SetPixelFormat(TPixelFormat::pf24bit);
        shot.SetSize(edit->Width(), edit->Height());
        edit->PaintTo(shot.Canvas(), 0, 0);
        TRect box{1000, 1000, -1, -1};
        // Skips the one-pixel border and counts a pixel as ink when its red byte is below 0x80.
        // With no ink, box keeps its reversed 1000 / -1 bounds.
        for (int y = 1; y < shot.Height() - 1; ++y)
            for (int x = 1; x < shot.Width() - 1; ++x)
                if ((ColorToRGB(shot.Canvas().Pixels(x, y)) & 0xFF) < 0x80) {
                    box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x), box.Bottom = std::max(box.Bottom, y);
                }
        return box;
    };
    Load("ab");
    edit->SetCaret(1);
    edit->Update();
    TPoint caret = edit->CaretPos();
    int x1 = edit->CharPos(1).X;
    TRect plain = ink();
    edit->Zoom = 2.0;
    edit->Update();
    EXPECT_EQ(edit->CharPos(1).X, 2 * x1);
    EXPECT_EQ(edit->CaretPos(), Point(2 * caret.X, 2 * caret.Y));
    TRect zoomed = ink();
    // Glyph extents are only required to double within 3 pixels, unlike positions, which must
    // double exactly.
    EXPECT_NEAR(zoomed.Width(), 2 * plain.Width(), 3);
    EXPECT_NEAR(zoomed.Height(), 2 * plain.Height(), 3);
}

TEST_F(TextControl, EmptyTextPutsTheCaretAtTheInnerOrigin) {
    edit->Margins[0] = 10;
    edit->Margins[1] = 10;
    Load("");
    // Even with no characters the caret has a position and a non-zero height.
    EXPECT_EQ(edit->CaretPos(), Point(21, 11));
    EXPECT_GT(edit->CaretHeight(), 0);
}

TEST_F(TextControl, AutoSizeHeightGrowsTheControlUntilTheTextFits) {
    Metrics m;
    int lineHeight = m.CellHeight();
    edit->SetBounds(0, 0, 200, 2 * lineHeight + 4);
    edit->AutoSizeHeight = true;
    Load("a\nb\nc\nd\ne");
    EXPECT_GE(edit->Height(), 5 * lineHeight);
    // Five lines in a box sized for two: the control must grow until the bottom of "e", character
    // 8, lies within it.
    EXPECT_LE(edit->CharPos(8).Y + lineHeight, edit->Height());
}

// --- editing ---

TEST_F(TextControl, TypingInsertsAndOverwriteReplaces) {
    Load("");
    Type("abc");
    EXPECT_EQ(edit->Text, "abc");
    EXPECT_EQ(edit->Caret(), 3);
    ASSERT_EQ(edit->Formats.size(), 1u);
    // RefCount counts the characters that use the record, 3 after three typed letters.
    EXPECT_EQ(edit->Formats[0].RefCount, 3);

    Key(VK_HOME);
    // After Insert, typing replaces the character at the caret: "a" becomes "X".
    Key(VK_INSERT);
    Type("X");
    EXPECT_EQ(edit->Text, "Xbc");
    Key(VK_END);
    Type("Y");   // at the end, overwrite appends
    EXPECT_EQ(edit->Text, "XbcY");
    // The appended "Y" shares the same record, raising its count to 4.
    EXPECT_EQ(edit->Formats[0].RefCount, 4);
}

TEST_F(TextControl, LentFormatsThatPointNowhereGetTheDefaultFormat) {
    // As a damaged file may lend them: an index past the list, and too short an index array.
    edit->Text = "abc";
    edit->Formats.assign(1, TIETextFormat{});
    edit->Formats[0].FontHeight = 0;
    edit->Formats[0].RefCount = 1;
    // Character 1 points past the one-record list, and character 2 has no entry at all.
    edit->CharFormats = {0, 7};
    edit->HasFormats = edit->HasCharFormats = true;
    edit->ResetText();
    edit->Update();
    // After the reset there are 4 entries for 3 characters, and each points into Formats.
    ASSERT_EQ(edit->CharFormats.size(), 4u);
    for (int i = 0; i < 3; ++i) ASSERT_LT(size_t(edit->CharFormats[size_t(i)]), edit->Formats.size());
    EXPECT_EQ(edit->Formats[0].FontHeight, 1);   // a height is never 0
    // The character with the bad index gets a record of the default face and still has a non-zero
    // width.
    EXPECT_EQ(FormatOf(1).Name(), face);
    EXPECT_GT(edit->CharPos(2).X, edit->CharPos(1).X);
}

TEST_F(TextControl, BackspaceAndDeleteAtTheEdgesDoNothing) {
    Load("ab");
    Key(VK_BACK);
    EXPECT_EQ(edit->Text, "ab");
    Key(VK_END, ssCtrl);
    // Ctrl+End puts the caret after "b", so Delete finds nothing while Backspace removes "b".
    Key(VK_DELETE);
    EXPECT_EQ(edit->Text, "ab");
    Key(VK_BACK);
    EXPECT_EQ(edit->Text, "a");
    Key(VK_HOME, ssCtrl);
    Key(VK_DELETE);
    EXPECT_EQ(edit->Text, "");
}

TEST_F(TextControl, ShiftLeftSelectsAndCtrlBBoldsTheSelection) {
    Load("ab");
    Key(VK_END, ssCtrl);
    Key(VK_LEFT, ssShift);
    Key('B', ssCtrl);
    // Shift+Left from the end selects only "b", so only index 1 is bolded.
    EXPECT_FALSE(FormatOf(0).FontStyle & fsBold);
    EXPECT_TRUE(FormatOf(1).FontStyle & fsBold);

    Load("ab");
    Key(VK_END, ssCtrl);
    Key(VK_LEFT, ssShift);
    Key(VK_LEFT, ssShift);
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelEnd(), 2);
    Key('B', ssCtrl);
    EXPECT_TRUE(FormatOf(0).FontStyle & fsBold);
    EXPECT_TRUE(FormatOf(1).FontStyle & fsBold);
    EXPECT_TRUE(edit->CurrentFormat.FontStyle & fsBold);
    // Toggled again: both plain, the bold record unused.
    Key('B', ssCtrl);
    EXPECT_FALSE(FormatOf(0).FontStyle & fsBold);
    // After the second toggle the bold record has no users, and compacting removes it.
    edit->CompactFormats();
    EXPECT_EQ(edit->Formats.size(), 1u);
}

TEST_F(TextControl, FormatChangesKeepReferenceCountsAndCompactLeavesOneRecord) {
    Load("abcd");
    Key(VK_END, ssCtrl);
    Key(VK_HOME, ssShift);
    // VK_F1 + 1 is F2. The new height of -17 is one larger in magnitude, since these heights are
    // negative.
    Key(VK_F1 + 1, ssShift);   // grow
    ASSERT_EQ(edit->Formats.size(), 2u);
    // The old record stays in the list with count 0 until CompactFormats removes it, which also
    // re-indexes every character to record 0.
    EXPECT_EQ(edit->Formats[0].RefCount, 0);
    EXPECT_EQ(edit->Formats[1].RefCount, 4);
    EXPECT_EQ(edit->Formats[1].FontHeight, fontHeight - 1);
    edit->CompactFormats();
    ASSERT_EQ(edit->Formats.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edit->CharFormats[size_t(i)], 0);
    // Height steps never reach 0.
    TIETextControl& control = *edit;
    control.CurrentFormat.FontHeight = -1;
    control.SetSelection(0, 0);
    // Growing from -1 by -1 must give 1, skipping 0.
    control.GrowFont(-1);
    EXPECT_EQ(control.CurrentFormat.FontHeight, 1);
}

TEST_F(TextControl, AlignmentShortcutsChangeOnlyTheCaretsParagraph) {
    Load("ab\ncd");
    Key(VK_END, ssCtrl);
    Key('R', ssCtrl);
    EXPECT_EQ(FormatOf(0).Alignment, 0);
    // The caret is in the second paragraph, so only "c" and "d" change; "a" keeps alignment 0.
    EXPECT_EQ(FormatOf(3).Alignment, 1);
    EXPECT_EQ(FormatOf(4).Alignment, 1);
    // The last paragraph is drawn right-aligned whatever the current format says.
    Key(VK_HOME, ssCtrl);
    EXPECT_EQ(edit->CurrentFormat.Alignment, 0);
    Metrics m;
    // "d" still ends at W' - 1 = 197 after the caret leaves, so the stored character formats are
    // drawn and not CurrentFormat.
    EXPECT_EQ(edit->CharPos(4).X + m.Width("d"), 198 - 1);
}

TEST_F(TextControl, LineMovementsFollowTheLayout) {
    // Indexes: "abc" 0 to 2, newline 3, "de" 4 to 5, newline 6, "fghi" 7 to 10, end 11.
    Load("abc\nde\nfghi");
    Key(VK_END, ssCtrl);
    EXPECT_EQ(edit->Caret(), 11);
    Key(VK_HOME);
    EXPECT_EQ(edit->Caret(), 7);
    Key(VK_RIGHT);
    Key(VK_UP);
    // From column 1 of the last line, Up lands on index 5, column 1 of "de", and then on index 1.
    EXPECT_EQ(edit->Caret(), 5);
    Key(VK_UP);
    EXPECT_EQ(edit->Caret(), 1);
    Key(VK_UP);
    EXPECT_EQ(edit->Caret(), 1);   // first line
    Key(VK_END);
    EXPECT_EQ(edit->Caret(), 3);
    // Down lands on the character of the next line nearest to the caret's x.
    auto nearest = [&](int first, int last, int x) {
        int best = first;
        for (int i = first; i <= last; ++i)
            if (std::abs(edit->CharPos(i).X - x) < std::abs(edit->CharPos(best).X - x)) best = i;
        return best;
    };
    int x = edit->CaretPos().X;
    Key(VK_DOWN);
    EXPECT_EQ(edit->Caret(), nearest(4, 6, x));
    x = edit->CaretPos().X;
    Key(VK_DOWN);
    EXPECT_EQ(edit->Caret(), nearest(7, 11, x));
    Key(VK_DOWN);
    EXPECT_EQ(edit->Caret(), nearest(7, 11, x));   // last line

    Key(VK_END, ssCtrl);
    Key(VK_LEFT, ssCtrl);
    EXPECT_EQ(edit->Caret(), 7);
    Key(VK_RIGHT, ssCtrl);
    // Ctrl+Right from the word start stops at 10, the last character, and not at the text end of
    // 11.
    EXPECT_EQ(edit->Caret(), 10);   // clamped to the last character
}

TEST_F(TextControl, MouseSelectsByDragAndWordByDoubleClick) {
    Metrics m;
    Load("one two");
    int y = 5;
    TPoint two = edit->CharPos(4);
    edit->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, y));
    EXPECT_EQ(edit->Caret(), 0);
    // Dragging just past the left edge of "t" gives the selection 0 to 4.
    edit->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(two.X + 1, y));
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelEnd(), 4);
    edit->Perform(WM_LBUTTONUP, 0, MakeLParam(two.X + 1, y));

    // Shift+click extends from the anchor.
    TPoint end = edit->CharPos(7);
    // Shift+click past the end extends from anchor 0 to the text end of 7.
    edit->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MakeLParam(end.X + 5, y));
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelEnd(), 7);

    // A double click inside "two" selects it.
    int inside = edit->CharPos(5).X + 1;
    edit->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(inside, y));
    edit->Perform(WM_LBUTTONUP, 0, MakeLParam(inside, y));
    // The double click follows a full click, as a real double click would, and selects the word
    // "two", indexes 4 to 7.
    edit->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(inside, y));
    EXPECT_EQ(edit->SelStart(), 4);
    EXPECT_EQ(edit->SelEnd(), 7);
    (void)m;
}

TEST_F(TextControl, FontAndColourShortcutsRespectUniformFormat) {
    int asked = 0;
    IESetFontDialog([&](TFont& font) {
        ++asked;
        font.SetStyle(fsItalic);
        return true;
    });
    Load("ab");
    edit->SetUniformFormat(true);
    Key('F', ssCtrl);
    // With a uniform format the font shortcut does not open the dialog.
    EXPECT_EQ(asked, 0);
    edit->SetUniformFormat(false);
    Key(VK_END, ssCtrl);
    Key(VK_LEFT, ssShift);
    Key('F', ssCtrl);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(FormatOf(1).FontStyle & fsItalic);
    EXPECT_FALSE(FormatOf(0).FontStyle & fsItalic);
    // The hook is cleared so later tests do not reach a lambda that refers to this test's locals.
    IESetFontDialog({});

    int colours = 0;
    SetDialogProvider(std::make_unique<ColourAnswer>(colours));
    Key('G', ssCtrl);
    EXPECT_EQ(colours, 1);
    EXPECT_EQ(FormatOf(1).BackColor, 0x00FF00);
    EXPECT_NE(FormatOf(0).BackColor, 0x00FF00);
    edit->SetUniformFormat(true);
    Key('G', ssCtrl);
    EXPECT_EQ(colours, 1);
    // Removing the provider before colours goes out of scope keeps ColourAnswer's reference from
    // outliving it.
    SetDialogProvider(nullptr);
}

TEST_F(TextControl, TabAndNavigationKeysStayWithTheEditor) {
    std::vector<uint16_t> keyUps;
    edit->OnKeyUp = [&](TObject*, uint16_t& key, TShiftState) { keyUps.push_back(key); };
    Load("ab");
    // Returning 1 means the editor handled Tab itself.
    EXPECT_EQ(edit->Perform(WM_KEYDOWN, VK_TAB, 0), 1);   // taken: the form does not move the focus
    Key(VK_RIGHT);
    Key('A');
    // Only Tab and Right are reported to OnKeyUp; the letter key is not.
    EXPECT_EQ(keyUps, (std::vector<uint16_t>{VK_TAB, VK_RIGHT}));
    Type("\t");
    EXPECT_EQ(edit->Text, "ab");   // control characters are not typed
}

// --- clipboard ---

TEST_F(TextControl, ClipboardCarriesTextWithCRLFAndFormatsInThePrivateForm) {
    Load("a\nbz");
    edit->SetSelection(2, 3);
    // Selection 2 to 3 is the "b", which grows to a height of -19.
    edit->GrowFont(3);   // "b" gets a format of its own
    edit->SetSelection(0, 3);
    Key('C', ssCtrl);

    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, 0u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "a\r\nb");
    GlobalUnlock(text);
    HGLOBAL memo = GetClipboardData(IETextMemoClipboardFormat());
    // The private form is the text with its terminator, 4 bytes, followed by one 280-byte record
    // per character: 4 + 840 = 3 x 281 + 1.
    ASSERT_EQ(GlobalSize(memo), 3u * 281 + 1);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memo));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "a\nb");
    TIETextFormat record;
    // The record of character 2, "b", starts after the 4 text bytes and two records.
    std::memcpy(&record, bytes + 4 + 280 * 2, 280);
    EXPECT_EQ(record.FontHeight, fontHeight - 3);
    EXPECT_EQ(record.Name(), face);
    GlobalUnlock(memo);
    CloseClipboard();

    // Pasting at the end restores the characters with their formats.
    edit->SetSelection(0, 0);
    edit->SetCaret(4);
    Key('V', ssCtrl);
    // The pasted characters take their copied formats: "b" at index 6 is large again and "a" at
    // index 4 is plain.
    EXPECT_EQ(edit->Text, "a\nbza\nb");
    EXPECT_EQ(FormatOf(6).FontHeight, fontHeight - 3);
    EXPECT_EQ(FormatOf(4).FontHeight, fontHeight);
    EXPECT_TRUE(FormatOf(6).SameFormat(FormatOf(2)));
}

TEST_F(TextControl, ShortPrivateDataFallsBackToPlainText) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Claims three characters but holds one record.
    HGLOBAL memo = GlobalAlloc(GMEM_MOVEABLE, 4 + 280);
    std::memcpy(GlobalLock(memo), "xyz", 4);
    GlobalUnlock(memo);
    SetClipboardData(IETextMemoClipboardFormat(), memo);
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    // The CF_TEXT block holds the CRLF text with its terminator; pasting turns the CRLF into a
    // single newline.
    std::memcpy(GlobalLock(text), "p\r\nq", 5);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();

    Load("");
    Key('V', ssCtrl);
    EXPECT_EQ(edit->Text, "p\nq");

    // A clipboard that stays busy leaves the text as it was.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The test holds the clipboard open, so the editor cannot open it.
    Key('V', ssCtrl);
    CloseClipboard();
    EXPECT_EQ(edit->Text, "p\nq");

    // Copy with nothing selected leaves the clipboard as it was.
    Key('C', ssCtrl);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The private format from earlier is still present, so the empty copy did not clear the
    // clipboard.
    EXPECT_TRUE(IsClipboardFormatAvailable(IETextMemoClipboardFormat()));
    CloseClipboard();
}

// --- drawing ---

TEST_F(TextControl, DrawnOffscreenWithBoxSelectionAndCaret) {
    edit->SetBounds(0, 0, 160, 60);
    edit->BoxBrush().SetColor(TColor(0xE0FFFF));
    edit->DefaultBrush().SetColor(TColor(0xE0FFFF));
    Load("Hello\nworld");
    edit->SetSelection(6, 11);
    edit->SetCaret(3);
    TBitmap shot;
    shot.SetPixelFormat(TPixelFormat::pf24bit);
    shot.SetSize(edit->Width(), edit->Height());
    edit->PaintTo(shot.Canvas(), 0, 0);
    TCanvas& c = shot.Canvas();

    // Border in the border pen, the box fill inside.
    EXPECT_EQ(ColorToRGB(c.Pixels(0, 0)), ColorToRGB(clBlack));
    // The border is checked on the left corner and the right edge, and the fill at (150, 50)
    // inside.
    EXPECT_EQ(ColorToRGB(c.Pixels(159, 30)), ColorToRGB(clBlack));
    EXPECT_EQ(ColorToRGB(c.Pixels(150, 50)), 0xE0FFFFu);
    // The selected second line is drawn on the inverted background.
    TPoint w = edit->CharPos(6);
    int lineHeight = Metrics().CellHeight();
    // The inverted fill is 0x1F0000. The row near the bottom of the cell is used because "world"
    // has no descenders there.
    EXPECT_EQ(ColorToRGB(c.Pixels(w.X, w.Y + lineHeight - 2)), ~0xE0FFFFu & 0xFFFFFF);
    // Glyph pixels of "H" are dark.
    bool dark = false;
    for (int y = 1; y < 1 + lineHeight; ++y)
        for (int x = 1; x < edit->CharPos(1).X; ++x)
            if ((ColorToRGB(c.Pixels(x, y)) & 0xFF) < 0x40) dark = true;
    EXPECT_TRUE(dark);
    // The caret is an inverted column before the fourth character.
    EXPECT_TRUE(edit->CaretShown());
    TPoint caret = edit->CaretPos();
    EXPECT_EQ(caret.X, edit->CharPos(3).X);

    testsupport::TempDir dir;
    shot.SaveToFile(dir.File("editor.bmp"));
    testsupport::KeepArtifact(dir.File("editor.bmp"), "ietextc-editor.bmp");
    // The PNG copy is made only when ImageMagick's convert exists; its identify output confirms
    // the 160 x 60 size.
    if (testsupport::HaveTool("convert")) {
        testsupport::Shell("convert " + dir.File("editor.bmp") + " " + dir.File("editor.png"));
        testsupport::KeepArtifact(dir.File("editor.png"), "ietextc-editor.png");
        std::string size = testsupport::Shell("identify -format %wx%h " + dir.File("editor.png"));
        EXPECT_EQ(size, "160x60");
    }
}

TEST_F(TextControl, InAShownWindowTheCaretFollowsTheFocus) {
    Load("abc");
    // Showing the form and processing messages gives the editor a real window, so the click can
    // move the focus to it.
    form->Show();
    Application().ProcessMessages();
    edit->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(edit->CharPos(2).X, 5));
    edit->Perform(WM_LBUTTONUP, 0, MakeLParam(edit->CharPos(2).X, 5));
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->Caret(), 2);
    TBitmap& shown = edit->PaintBackBuffer();
    EXPECT_TRUE(edit->CaretShown());
    // The caret column is the inverse of the back buffer under it.
    TPoint caret = edit->CaretPos();
    int y = caret.Y + edit->CaretHeight() / 2;
    // The shown bitmap must be the exact inverse of the back buffer at mid-caret height.
    EXPECT_EQ(ColorToRGB(shown.Canvas().Pixels(caret.X, y)),
              ~ColorToRGB(edit->BackBufferBitmap().Canvas().Pixels(caret.X, y)) & 0xFFFFFF);
    edit->Perform(WM_KILLFOCUS);
    // Losing the focus hides the caret.
    EXPECT_FALSE(edit->CaretShown());
    form->Hide();
}

}  // namespace
