// Text selection in edit texts: a press and drag selects characters of a selectable field, which
// are then drawn white on black while the rest of the frame stays as it was; a field without
// selection takes none; a double click selects a word and a click elsewhere clears it; scripts
// read and set the selection through the Selection object.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsTexts.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

constexpr int kWidth = 300, kHeight = 80;
const TPixel kBlack{0, 0, 0}, kWhite{255, 255, 255};

// A movie with the field "field" showing "HHH HHH" in embedded Arial, 50 pixels high, in
// (10, 5)-(290, 75); Script, when given, runs in a second frame.
std::unique_ptr<TSWFPlayer> FieldPlayer(const testsupport::TempDir& Dir, const std::string& Name, bool NoSelect,
                                        const std::string& Script = "") {
    auto movie = NewMovie(kWidth, kHeight);
    LOGFONTA font;
    font.lfHeight = -50;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashText* edit = movie->AddDynamicText("label", u"HHH HHH", 0xFF000000, movie->AddFont(font, false),
                                             Rect(10, 5, 290, 75));
    edit->SetUseOutlines(true);
    edit->NoSelect = NoSelect;
    movie->PlaceObject(edit, 1)->SetName("field");
    movie->ShowFrame();
    if (!Script.empty()) {
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
        movie->ShowFrame();
    }
    return SaveAndLoad(*movie, Dir, Name);
}

// The column spans (first, last) of the words in a bitmap of black text: runs of inked columns
// with gaps narrower than a space between them, at Scale pixels per stage pixel.
std::vector<std::pair<int, int>> WordSpans(TBitmap& Bitmap, int Scale = 1) {
    std::vector<std::pair<int, int>> words;
    int lastInk = -100;
    for (int x = 0; x < Bitmap.Width(); ++x) {
        bool ink = false;
        for (int y = 0; y < Bitmap.Height() && !ink; ++y) ink = PixelAt(Bitmap, x, y).G < 128;
        if (!ink) continue;
        if (x - lastInk > 12 * Scale) words.emplace_back(x, x);
        words.back().second = x;
        lastInk = x;
    }
    return words;
}

// The middle row of the ink.
int InkMiddle(TBitmap& Bitmap) {
    int top = -1, bottom = -1;
    for (int y = 0; y < Bitmap.Height(); ++y)
        for (int x = 0; x < Bitmap.Width(); ++x)
            if (PixelAt(Bitmap, x, y).G < 128) {
                if (top < 0) top = y;
                bottom = y;
            }
    return (top + bottom) / 2;
}

bool SameColumns(TBitmap& A, TBitmap& B, int From, int To) {
    for (int y = 0; y < A.Height(); ++y)
        for (int x = From; x < To; ++x)
            if (!(PixelAt(A, x, y) == PixelAt(B, x, y))) return false;
    return true;
}

}  // namespace

TEST(SWFPlayerSelection, DragAcrossAWordSelectsItAndDrawsItInverted) {
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-drag", false);
    auto plain = RenderFrame(*player, kWidth, kHeight, dir, "select-drag-0");
    const auto words = WordSpans(*plain);
    ASSERT_EQ(words.size(), 2u);
    const int y = InkMiddle(*plain);

    // From just before the first word's ink to just after it, right to left and back.
    player->MouseDown(words[0].first - 2, y);
    player->MouseMove(words[0].first + 5, y);
    player->MouseMove(words[0].second + 1, y);
    player->MouseUp(words[0].second + 1, y);
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(player->SelectedField(), "/field");

    auto selected = RenderFrame(*player, kWidth, kHeight, dir, "select-drag-1");
    // The first H: its stem turns white, the white between its stems turns black.
    const int stem = words[0].first + 2;
    EXPECT_EQ(PixelAt(*plain, stem, y), kBlack);
    EXPECT_EQ(PixelAt(*selected, stem, y), kWhite);
    int counter = stem;
    while (counter < words[0].second && !(PixelAt(*plain, counter, y - 8) == kWhite)) ++counter;
    ASSERT_LT(counter, words[0].second);
    EXPECT_EQ(PixelAt(*selected, counter, y - 8), kBlack);
    // The second word and the field's empty right part are as they were.
    EXPECT_TRUE(SameColumns(*plain, *selected, words[1].first - 2, kWidth));
    // Releasing ended the drag: a later move changes nothing.
    player->MouseMove(words[1].second, y);
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(end, 3);
}

TEST(SWFPlayerSelection, PointerIsMappedThroughTheViewScale) {
    // Rendered at twice the stage size, the second word's ink spans twice the pixels; a drag
    // across them selects it.
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-scaled", false);
    auto plain = RenderFrame(*player, 2 * kWidth, 2 * kHeight, dir, "select-scaled-0");
    const auto words = WordSpans(*plain, 2);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_GT(words[1].first, kWidth / 2);
    const int y = InkMiddle(*plain);
    player->MouseDown(words[1].first - 2, y);
    player->MouseMove(words[1].second + 2, y);
    player->MouseUp(words[1].second + 2, y);
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 4);
    EXPECT_EQ(end, 7);
}

TEST(SWFPlayerSelection, FieldWithoutSelectionTakesNone) {
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-none", true);
    auto plain = RenderFrame(*player, kWidth, kHeight, dir, "select-none-0");
    const auto words = WordSpans(*plain);
    ASSERT_EQ(words.size(), 2u);
    const int y = InkMiddle(*plain);
    player->MouseDown(words[0].first - 2, y);
    player->MouseMove(words[1].second, y);
    player->MouseUp(words[1].second, y);
    int32_t begin = -1, end = -1;
    EXPECT_FALSE(player->GetSelection(begin, end));
    EXPECT_EQ(player->SelectedField(), "");
    auto after = RenderFrame(*player, kWidth, kHeight, dir, "select-none-1");
    EXPECT_TRUE(SamePixels(*plain, *after));
}

TEST(SWFPlayerSelection, DoubleClickSelectsAWordAndAClickOutsideClearsIt) {
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-word", false);
    auto plain = RenderFrame(*player, kWidth, kHeight, dir, "select-word-0");
    const auto words = WordSpans(*plain);
    ASSERT_EQ(words.size(), 2u);
    const int y = InkMiddle(*plain);

    // The host's sequence for a double click: press, release, double click, release.
    const int x = (words[1].first + words[1].second) / 2;
    player->MouseDown(x, y);
    player->MouseUp(x, y);
    player->MouseDoubleClick(x, y);
    player->MouseUp(x, y);
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 4);
    EXPECT_EQ(end, 7);
    auto selected = RenderFrame(*player, kWidth, kHeight, dir, "select-word-1");
    EXPECT_TRUE(SameColumns(*plain, *selected, 0, words[0].second + 2));
    EXPECT_FALSE(SameColumns(*plain, *selected, words[1].first, words[1].second));

    // A click below the field clears the selection and the highlight.
    player->MouseDown(x, kHeight - 2);
    player->MouseUp(x, kHeight - 2);
    EXPECT_FALSE(player->GetSelection(begin, end));
    EXPECT_EQ(player->SelectedField(), "");
    auto cleared = RenderFrame(*player, kWidth, kHeight, dir, "select-word-2");
    EXPECT_TRUE(SamePixels(*plain, *cleared));
}

TEST(SWFPlayerSelection, ScriptsReadAndSetTheSelection) {
    // Frame 1 reads the selection the mouse made on frame 0, then selects "HH" of the second word.
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-script", false,
                              "b = Selection.getBeginIndex(); e = Selection.getEndIndex();"
                              "c = Selection.getCaretIndex(); f = Selection.getFocus();"
                              "Selection.setSelection(5, 7); stop();");
    auto plain = RenderFrame(*player, kWidth, kHeight, dir, "select-script-0");
    const auto words = WordSpans(*plain);
    ASSERT_EQ(words.size(), 2u);
    const int y = InkMiddle(*plain);
    // Dragged from the end of the first word back to its start: the caret is at the start.
    player->MouseDown(words[0].second + 1, y);
    player->MouseMove(words[0].first - 2, y);
    player->MouseUp(words[0].first - 2, y);
    player->Tick();
    EXPECT_EQ(player->GetVariable("b"), "0");
    EXPECT_EQ(player->GetVariable("e"), "3");
    EXPECT_EQ(player->GetVariable("c"), "0");
    EXPECT_EQ(player->GetVariable("f"), "_level0.field");
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 5);
    EXPECT_EQ(end, 7);
}

TEST(SWFPlayerSelection, ScriptsSeeNoFocusWithoutASelection) {
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "select-script-none", false,
                              "b = Selection.getBeginIndex(); f = String(Selection.getFocus());"
                              "Selection.setSelection(1, 2); stop();");
    player->Tick();
    EXPECT_EQ(player->GetVariable("b"), "-1");
    EXPECT_EQ(player->GetVariable("f"), "null");
    int32_t begin = 0, end = 0;
    EXPECT_FALSE(player->GetSelection(begin, end));
}

TEST(SWFPlayerSelection, RemovingWhatHasTheFocusTakesItAway) {
    // Removing the focused clip, or the clip a focused field is on, takes the focus away at
    // once, and the Selection listeners hear it; removing something else leaves the focus, and
    // a clip made again in its place does not get it back.
    static const TScriptTraceCase kCases[] = {
        {"clip", 8,
         "var l = {onSetFocus: function(o, n) { trace(o + ' > ' + n); }}; Selection.addListener(l);"
         "var c = createEmptyMovieClip('c', 1); c.focusEnabled = true; Selection.setFocus(c);"
         "createEmptyMovieClip('other', 2).removeMovieClip(); trace(Selection.getFocus());"
         "c.removeMovieClip(); trace(Selection.getFocus()); createEmptyMovieClip('c', 1); trace(Selection.getFocus());",
         "null > _level0.c\n_level0.c\n_level0.c > null\nnull\nnull\n"},
        {"field-in-clip", 8,
         "var l = {onSetFocus: function(o, n) { trace(o + ' > ' + n); }}; Selection.addListener(l);"
         "var m = createEmptyMovieClip('m', 1); var f = m.createTextField('f', 1, 0, 0, 50, 20); f.type = 'input';"
         "Selection.setFocus(f); m.removeMovieClip(); trace(Selection.getFocus());",
         "null > _level0.m.f\n_level0.m.f > null\nnull\n"},
    };
    CheckScriptTraces(kCases, std::size(kCases), "select-removed-", 60, 30);
}

TEST(SWFPlayerSelection, InputMethodCompositionStandsInTheFieldUntilTheFocusLeaves) {
    // The composition replaces the one before it at the caret it names, and an empty one takes
    // it out; none of that is typing. When the focus leaves, the composition stays as typed
    // text and the field hears onChanged; with no field focused a composition goes nowhere.
    // A key listener (the A key) traces the text and the caret; the Q key takes the focus away.
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, "select-compose", 8,
                               "this.createTextField(\"f\", 1, 0, 0, 40, 20); f.type = \"input\"; Selection.setFocus(f);\n"
                               "f.onChanged = function() { trace(\"changed \" + f.text); };\n"
                               "var k = {}; k.onKeyDown = function() { trace(f.text + \" \" + Selection.getCaretIndex());"
                               " if (Key.getCode() == 81) Selection.setFocus(null); }; Key.addListener(k);",
                               traced, 40, 30);
    const auto compose = [&](const std::u16string& Text, int32_t Caret, uint16_t Key) {
        player->ImeComposition(Text, Caret);
        player->KeyDown(Key);
        player->KeyUp(Key);
    };
    compose(u"k", -1, 'A');
    compose(u"ka", 1, 'A');
    compose(u"", -1, 'A');
    compose(u"x", -1, 'Q');
    compose(u"y", -1, 'A');
    EXPECT_EQ(traced, "k 1\nka 1\n 0\nx 1\nchanged x\nx -1\n");
}

TEST(SWFPlayerSelection, FocusGivenByScriptsRollsOverAndOut) {
    // A clip that takes the focus from setFocus rolls over, rolls out as the focus is given
    // again (to it too) or taken away with null, and its handlers run after the script.
    const char* script =
        "var c = createEmptyMovieClip('c', 1); c.focusEnabled = true;"
        "c.onRollOver = function() { trace('over'); }; c.onRollOut = function() { trace('out'); };"
        "Selection.setFocus(c); Selection.setFocus(c); Selection.setFocus(null); Selection.setFocus(null); trace('done');";
    static const TScriptTraceCase kCases[] = {
        {"6", 6, script, "done\nover\nout\nover\nout\n"},
        {"8", 8, script, "done\nover\nout\nover\nout\n"},
    };
    CheckScriptTraces(kCases, std::size(kCases), "select-roll-", 60, 30);
}

TEST(SWFPlayerSelection, AClickOnAnAsfunctionLinkCallsItsFunction) {
    // "asfunction:f,x,y" calls the timeline's f with "x,y" on the timeline; "asfunction:o.g"
    // finds o among the globals and calls its g on it with nothing; a click between the links
    // follows none, and the field need not be selectable. (The field is bound to a variable:
    // the formats set on it stay formats, laid out as such.)
    testsupport::TempDir dir;
    auto player = FieldPlayer(dir, "asfunction", true,
                              "r = ''; var a = new TextFormat(); a.url = 'asfunction:f,x,y'; field.setTextFormat(0, 3, a);"
                              "var b = new TextFormat(); b.url = 'ASFUNCTION:o.g'; field.setTextFormat(4, 7, b);"
                              "function f(a) { r += 'f ' + a + ' ' + (this == _level0) + ';'; }"
                              "_global.o = {g: function(a) { r += 'g ' + a + ' ' + (this == o) + ';'; }}; stop();");
    player->Tick();
    auto plain = RenderFrame(*player, kWidth, kHeight, dir, "asfunction");
    const auto words = WordSpans(*plain);
    ASSERT_EQ(words.size(), 2u);
    const int y = InkMiddle(*plain);
    for (const int x : {(words[0].first + words[0].second) / 2, (words[0].second + words[1].first) / 2,
                        (words[1].first + words[1].second) / 2}) {
        player->MouseDown(x, y);
        player->MouseUp(x, y);
    }
    EXPECT_EQ(player->GetVariable("r"), "f x,y true;g undefined true;");
}
