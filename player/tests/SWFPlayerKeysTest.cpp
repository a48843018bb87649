// The keyboard: buttons' key conditions run for their keys, Key listeners and the Key object see
// codes, characters and held keys, clips' key events fire (copies of a clip too), and typing into
// an editable field changes its text, variable, selection and pixels, within its maximum length
// and with asterisks for passwords.
#include <cstring>

#include <gtest/gtest.h>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsButtons.h"

using namespace playertest;

namespace {

const TPixel kBlack{0, 0, 0}, kWhite{255, 255, 255};

// A key as a host sends it: down, the character it types (none for 0), up.
void Stroke(TSWFPlayer& Player, uint16_t Code, char16_t Char = 0) {
    Player.KeyDown(Code);
    if (Char) Player.KeyPress(Char);
    Player.KeyUp(Code);
}

// Types Text: each character with the key code of its letter.
void Type(TSWFPlayer& Player, const std::u16string& Text) {
    for (char16_t c : Text) Stroke(Player, uint16_t(c >= u'a' && c <= u'z' ? c - 32 : c), c);
}

}  // namespace

TEST(SWFPlayerKeys, ButtonKeyConditionsRunForTheirKeysOnly) {
    // One handler per key code, each appending its code to the variable log, on a button placed
    // twice: a key press goes to one button only. The same handlers on a button that is not
    // placed, or is hidden (first in display order), must not run.
    struct Row {
        uint16_t Key;
        char16_t Char;   // what the host's key press gives (0: none)
        uint8_t Code;    // the button condition's key code
    };
    const Row rows[] = {
        {skLeft, 0, 1},    {skRight, 0, 2},      {skHome, 0, 3},      {skEnd, 0, 4},      {skInsert, 0, 5},
        {skDelete, 0, 6},  {skBackspace, 8, 8},  {skEnter, 13, 13},   {skUp, 0, 14},      {skDown, 0, 15},
        {skPageUp, 0, 16}, {skPageDown, 0, 17},  {skTab, 0, 18},      {skEscape, 27, 19}, {'A', u'a', 'a'},
        {'A', u'A', 'A'},  {skSpace, u' ', ' '}, {'1', u'1', '1'},
    };
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashButton* placed = movie->AddButton(false, true);
    TFlashButton* unplaced = movie->AddButton(false, true);
    for (TFlashButton* button : {placed, unplaced}) {
        button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsHitTest;
        for (const Row& row : rows) {
            const std::string tag = button == placed ? std::to_string(row.Code) : "unplaced";
            ASSERT_TRUE(button->CompileButtonActionsFromText("on (keyPress \"x\") { _root.log += \"" + tag + ",\"; }"));
            TSWFDefineButton2& tag2 = *button->GetButton2();
            tag2.CondActions.Items(tag2.CondActions.Count() - 1)->KeyCode = row.Code;
        }
    }
    movie->PlaceObject(unplaced, 1)->SetName("hidden");
    movie->PlaceObject(placed, 2);
    movie->PlaceObject(placed, 3);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("log = \"\"; hidden._visible = false;"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "keys-button");

    std::string expected;
    for (const Row& row : rows) {
        Stroke(*player, row.Key, row.Char);
        expected += std::to_string(row.Code) + ",";
        EXPECT_EQ(player->GetVariable("log"), expected) << "key " << row.Key;
    }
    // Keys without a special code or a character run nothing.
    Stroke(*player, skShift);
    Stroke(*player, 0x70);   // F1
    EXPECT_EQ(player->GetVariable("log"), expected);
}

TEST(SWFPlayerKeys, KeyObjectReportsKeysToItsListeners) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    const char* script =
        "log = \"\";"
        "consts = Key.BACKSPACE + \",\" + Key.CAPSLOCK + \",\" + Key.CONTROL + \",\" + Key.DELETEKEY + \",\" +"
        "  Key.DOWN + \",\" + Key.END + \",\" + Key.ENTER + \",\" + Key.ESCAPE + \",\" + Key.HOME + \",\" +"
        "  Key.INSERT + \",\" + Key.LEFT + \",\" + Key.PGDN + \",\" + Key.PGUP + \",\" + Key.RIGHT + \",\" +"
        "  Key.SHIFT + \",\" + Key.SPACE + \",\" + Key.TAB + \",\" + Key.UP;"
        "listener = new Object();"
        "listener.onKeyDown = function() {"
        "  log += \"d\" + Key.getCode() + \":\" + Key.getAscii() + (Key.isDown(Key.SHIFT) ? \"s\" : \"\") + \",\";"
        "};"
        "listener.onKeyUp = function() {"
        "  log += \"u\" + Key.getCode() + \":\" + Key.getAscii() + (Key.isDown(Key.getCode()) ? \"!\" : \"\") + \",\";"
        "  if (Key.getCode() == Key.ESCAPE) Key.removeListener(listener);"
        "};"
        "Key.addListener(listener);"
        "Key.addListener(listener);"
        "toggled = Key.isToggled(Key.CAPSLOCK);";
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(script));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "keys-listener");
    EXPECT_EQ(player->GetVariable("consts"), "8,20,17,46,40,35,13,27,36,45,37,34,33,39,16,32,9,38");
    EXPECT_EQ(player->GetVariable("toggled"), "false");

    player->KeyDown(skShift);
    Stroke(*player, '1', u'!');   // the code's character on the way down, the typed one after
    player->KeyUp(skShift);
    Stroke(*player, skEscape, 27);   // removes the listener on its way up
    Stroke(*player, skLeft);
    EXPECT_EQ(player->GetVariable("log"), "d16:0s,d49:0s,u49:33,u16:0,d27:27,u27:27,");
}

TEST(SWFPlayerKeys, ClipEventsFireForEveryCopyOfTheClip) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* rect = movie->AddRectangle(0, 0, 20, 10);
    rect->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(rect, 1);
    // Each instance listens to the Key object itself; its handler runs on its own timeline.
    ASSERT_TRUE(sprite->GetFrameActions().CompileFromString(
        "onKeyUp = function() { _root.log += \"L\" + this._name + \",\"; }; Key.addListener(this); stop();"));
    sprite->ShowFrame();
    TFlashPlaceObject* place = movie->PlaceObject(sprite, 1);
    place->SetName("clip");
    ASSERT_TRUE(place->CompileClipActionsFromText(
        "onClipEvent (keyDown) { _root.log += this._name + \"down\" + Key.getCode() + \",\"; }\n"
        "onClipEvent (keyUp) { _root.log += \"up,\"; }\n"
        "on (keyPress \"<Right>\") { _root.log += \"right,\"; }\n"
        "on (keyPress \"x\") { _root.log += this._name + \"x,\"; }"));
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("log = \"\"; clip.duplicateMovieClip(\"copy\", 5);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "keys-clip");

    // The clips hear keyDown and keyUp the copy (placed later) first, before the Key listeners.
    Stroke(*player, skRight);
    EXPECT_EQ(player->GetVariable("log"), "copydown39,clipdown39,right,right,up,up,Lclip,Lcopy,");
    player->KeyDown('X');
    player->KeyPress(u'X');   // another character than the handler's
    player->KeyPress(u'x');
    EXPECT_EQ(player->GetVariable("log"),
              "copydown39,clipdown39,right,right,up,up,Lclip,Lcopy,copydown88,clipdown88,clipx,copyx,");
}

namespace {

constexpr int kWidth = 300, kHeight = 60;

struct TFieldSetup {
    std::u16string Text;
    bool Password = false;
    bool Multiline = false;
    bool ReadOnly = false;
    bool WordWrap = false;
    int MaxLength = 0;
    int Bottom = 55;   // of the field's bounds (pixels)
    uint8_t Align = 0;   // left, right, centre
};

// A movie with the field "field" bound to the variable "name", in embedded Arial 40 pixels high
// in (10, 5)-(290, Setup.Bottom); a key listener copies the field's text property into "shown" on every
// key up, and Script runs after that.
std::unique_ptr<TSWFPlayer> InputPlayer(const testsupport::TempDir& Dir, const std::string& Name,
                                        const TFieldSetup& Setup, const std::string& Script = "") {
    auto movie = NewMovie(kWidth, kHeight);
    LOGFONTA font;
    font.lfHeight = -40;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashFont* arial = movie->AddFont(font, false);
    arial->AddChars("AHIX* ");
    TFlashText* edit = movie->AddDynamicText("name", Setup.Text, 0xFF000000, arial, Rect(10, 5, 290, Setup.Bottom));
    edit->SetUseOutlines(true);
    edit->Password = Setup.Password;
    edit->Multiline = Setup.Multiline;
    edit->ReadOnly = Setup.ReadOnly;
    edit->WordWrap = Setup.WordWrap;
    if (Setup.MaxLength) edit->SetMaxLength(Setup.MaxLength);
    edit->SetAlign(Setup.Align);
    movie->PlaceObject(edit, 1)->SetName("field");
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "o = new Object(); o.onKeyUp = function() { shown = field.text; }; Key.addListener(o);" + Script));
    movie->ShowFrame();
    return SaveAndLoad(*movie, Dir, Name);
}

}  // namespace

TEST(SWFPlayerKeys, AKeyPressBlockTakesTheCharacterFromTheFocusedField) {
    // The focused field gets the characters no button has a block of.
    testsupport::TempDir dir;
    auto movie = NewMovie(kWidth, kHeight);
    LOGFONTA font;
    font.lfHeight = -40;
    font.lfWeight = FW_NORMAL;
    SetFaceName(font, "Arial");
    TFlashText* edit = movie->AddDynamicText("name", u"", 0xFF000000, movie->AddFont(font, false), Rect(10, 5, 290, 55));
    movie->PlaceObject(edit, 1)->SetName("field");
    TFlashShape* square = movie->AddRectangle(0, 0, 5, 5);
    TFlashButton* button = movie->AddButton(false, true);
    button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsHitTest;
    ASSERT_TRUE(button->CompileButtonActionsFromText("on (keyPress \"X\") { _root.log += \"x,\"; }"));
    movie->PlaceObject(button, 2);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("log = \"\"; Selection.setFocus(field);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "keys-press-takes");
    Type(*player, u"HXI");
    EXPECT_EQ(player->GetVariable("name"), "HI");
    EXPECT_EQ(player->GetVariable("log"), "x,");
}

namespace {

// Renders the frame and clicks into the field at X.
void ClickField(TSWFPlayer& Player, int X) {
    TBitmap frame;
    Player.Render(frame, kWidth, kHeight);
    Player.MouseDown(X, 30);
    Player.MouseUp(X, 30);
}

// The columns holding dark pixels, and the number of dark pixels in the column X.
int DarkColumns(TBitmap& Bitmap) {
    int count = 0;
    for (int x = 0; x < Bitmap.Width(); ++x)
        for (int y = 0; y < Bitmap.Height(); ++y)
            if (PixelAt(Bitmap, x, y).G < 128) {
                ++count;
                break;
            }
    return count;
}

int DarkInColumn(TBitmap& Bitmap, int X) {
    int count = 0;
    for (int y = 0; y < Bitmap.Height(); ++y) count += PixelAt(Bitmap, X, y).G < 128;
    return count;
}

}  // namespace

TEST(SWFPlayerKeys, TypingEditsTheFocusedFieldAndItsVariable) {
    // Each step: characters typed or one key stroke (with Shift held when set), then the text,
    // the variable and the text property hold, and the selection.
    struct Step {
        const char16_t* Typed;   // characters to type, or nullptr
        uint16_t Key;            // else one key
        bool Shift;
        const char* Text;
        int32_t Begin, End;
    };
    const Step steps[] = {
        {u"HI", 0, false, "HI", 2, 2},
        {nullptr, skBackspace, false, "H", 1, 1},
        {u"IX", 0, false, "HIX", 3, 3},
        {nullptr, skLeft, false, "HIX", 2, 2},
        {u"A", 0, false, "HIAX", 3, 3},
        {nullptr, skHome, true, "HIAX", 0, 3},   // Shift extends from the caret
        {u"X", 0, false, "XX", 1, 1},            // a typed character replaces the selection
        {nullptr, skHome, false, "XX", 0, 0},
        {nullptr, skDelete, false, "X", 0, 0},
        {nullptr, skEnd, false, "X", 1, 1},
        {nullptr, skLeft, true, "X", 0, 1},
        {nullptr, skRight, false, "X", 1, 1},    // collapses to the selection's end
        {nullptr, skEnter, false, "X", 1, 1},    // a single-line field takes no paragraph
        {nullptr, skRight, false, "X", 1, 1},
        {nullptr, skBackspace, true, "", 0, 0},
        {nullptr, skBackspace, false, "", 0, 0},
    };
    testsupport::TempDir dir;
    auto player = InputPlayer(dir, "keys-type", {});
    ClickField(*player, 12);
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    for (const Step& step : steps) {
        if (step.Shift) player->KeyDown(skShift);
        if (step.Typed) Type(*player, step.Typed);
        else Stroke(*player, step.Key, step.Key == skEnter ? u'\r' : step.Key == skBackspace ? u'\b' : 0);
        if (step.Shift) player->KeyUp(skShift);
        const std::string where = std::string("after ") + (step.Typed ? "typing" : "key ") + std::to_string(step.Key);
        EXPECT_EQ(player->GetVariable("name"), step.Text) << where;
        EXPECT_EQ(player->GetVariable("shown"), step.Text) << where;
        ASSERT_TRUE(player->GetSelection(begin, end)) << where;
        EXPECT_EQ(begin, step.Begin) << where;
        EXPECT_EQ(end, step.End) << where;
    }
}

TEST(SWFPlayerKeys, TypedTextIsDrawnLikeTheSameTextWithACaretAfterIt) {
    // A password field shows asterisks: typed into it, the frame is the one of a plain field that
    // holds the asterisks; a plain field shows what was typed. Both with the caret after the text.
    struct Case {
        const char* Name;
        bool Password;
        const char16_t* Typed;
        const char16_t* Shown;
    };
    const Case cases[] = {{"plain", false, u"HIX", u"HIX"}, {"password", true, u"HIX", u"***"}};
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string name = std::string("keys-draw-") + c.Name;
        TFieldSetup typedSetup;
        typedSetup.Password = c.Password;
        auto typed = InputPlayer(dir, name, typedSetup);
        ClickField(*typed, 12);
        auto empty = RenderFrame(*typed, kWidth, kHeight, dir, name + "-0");
        Type(*typed, c.Typed);
        EXPECT_EQ(typed->GetVariable("name"), UTF8Encode(c.Typed)) << c.Name;
        auto typedFrame = RenderFrame(*typed, kWidth, kHeight, dir, name + "-1");

        TFieldSetup shownSetup;
        shownSetup.Text = c.Shown;
        auto reference = InputPlayer(dir, name + "-ref", shownSetup);
        ClickField(*reference, 285);   // the caret after the text
        auto referenceFrame = RenderFrame(*reference, kWidth, kHeight, dir, name + "-ref");
        EXPECT_TRUE(SamePixels(*typedFrame, *referenceFrame)) << c.Name;

        // The empty focused field shows only its caret: one column, dark over a line's height.
        EXPECT_EQ(DarkColumns(*empty), 1) << c.Name;
        // Focus elsewhere takes the caret away: one column fewer.
        typed->MouseDown(295, 58);
        typed->MouseUp(295, 58);
        auto unfocused = RenderFrame(*typed, kWidth, kHeight, dir, name + "-2");
        EXPECT_EQ(DarkColumns(*typedFrame), DarkColumns(*unfocused) + 1) << c.Name;
        int caretX = -1;
        for (int x = 0; x < kWidth; ++x)
            if (DarkInColumn(*typedFrame, x) != DarkInColumn(*unfocused, x)) {
                EXPECT_EQ(caretX, -1) << c.Name << ": more than one column differs";
                caretX = x;
            }
        ASSERT_GE(caretX, 0) << c.Name;
        EXPECT_GE(DarkInColumn(*typedFrame, caretX), 35) << c.Name;
        EXPECT_EQ(PixelAt(*typedFrame, caretX, 30), kBlack) << c.Name;
        EXPECT_EQ(PixelAt(*unfocused, caretX, 30), kWhite) << c.Name;
    }
}

TEST(SWFPlayerKeys, AnEmptyFieldShowsItsCaretWhereItsFirstLineStarts) {
    // As tall as a line of the field's font: the rows of the caret before the first character of
    // a field that holds text. Where its alignment puts a line of no width: the field spans
    // x 10 to 290 and keeps 2 pixels free inside.
    testsupport::TempDir dir;
    const auto rows = [](TBitmap& Bitmap, int X) {
        std::pair<int, int> span{-1, -1};
        for (int y = 0; y < Bitmap.Height(); ++y)
            if (PixelAt(Bitmap, X, y).G < 128) span = {span.first < 0 ? y : span.first, y};
        return span;
    };
    TFieldSetup withText;
    withText.Text = u"H";
    auto reference = InputPlayer(dir, "keys-caret-reference", withText,
                                 "Selection.setFocus(field); Selection.setSelection(0, 0);");
    auto referenceFrame = RenderFrame(*reference, kWidth, kHeight, dir, "keys-caret-reference");
    const std::pair<int, int> lineRows = rows(*referenceFrame, 12);
    ASSERT_GE(lineRows.first, 0);
    struct Case {
        uint8_t Align;
        int Column;
    };
    for (const Case c : {Case{0, 12}, Case{1, 288}, Case{2, 150}}) {
        TFieldSetup empty;
        empty.Align = c.Align;
        const std::string name = "keys-caret-empty-" + std::to_string(c.Align);
        auto player = InputPlayer(dir, name, empty, "Selection.setFocus(field);");
        auto frame = RenderFrame(*player, kWidth, kHeight, dir, name);
        EXPECT_EQ(DarkColumns(*frame), 1) << name;
        EXPECT_EQ(rows(*frame, c.Column), lineRows) << name;
    }
}

TEST(SWFPlayerKeys, FieldSettingsLimitTyping) {
    struct Case {
        const char* Name;
        TFieldSetup Setup;
        const char16_t* Typed;
        const char* Text;
    };
    TFieldSetup limited;
    limited.MaxLength = 3;
    TFieldSetup readOnly;
    readOnly.Text = u"AX";
    readOnly.ReadOnly = true;
    const Case cases[] = {
        {"maxchars", limited, u"HIXA", "HIX"},
        {"readonly", readOnly, u"HI", "AX"},   // the variable keeps the field's own text
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto player = InputPlayer(dir, std::string("keys-limit-") + c.Name, c.Setup);
        ClickField(*player, 12);
        Type(*player, c.Typed);
        EXPECT_EQ(player->GetVariable("name"), c.Text) << c.Name;
    }
    // Selection.setFocus gives a field the focus as a click does.
    {
        testsupport::TempDir dir;
        auto focused = InputPlayer(dir, "keys-limit-setfocus", {},
                                   "Selection.setFocus(\"field\"); focus = Selection.getFocus();");
        EXPECT_EQ(focused->GetVariable("focus"), "_level0.field");
        Type(*focused, u"HI");
        EXPECT_EQ(focused->GetVariable("name"), "HI");
    }
    // A full field still takes a character in place of its selection.
    testsupport::TempDir dir;
    auto player = InputPlayer(dir, "keys-limit-replace", limited);
    ClickField(*player, 12);
    Type(*player, u"HIX");
    player->KeyDown(skShift);
    Stroke(*player, skLeft);
    player->KeyUp(skShift);
    Type(*player, u"AA");
    EXPECT_EQ(player->GetVariable("name"), "HIA");
}

TEST(SWFPlayerKeys, EnterStartsAParagraphInAMultilineField) {
    testsupport::TempDir dir;
    TFieldSetup setup;
    setup.Multiline = true;
    auto player = InputPlayer(dir, "keys-multiline", setup);
    ClickField(*player, 12);
    Type(*player, u"HI");
    Stroke(*player, skEnter, u'\r');
    Type(*player, u"X");
    EXPECT_EQ(player->GetVariable("name"), "HI\rX");
    // Home and End stop at the paragraph break.
    Stroke(*player, skHome);
    int32_t begin = -1, end = -1;
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 3);
    Stroke(*player, skLeft);
    Stroke(*player, skLeft);
    Stroke(*player, skEnd);
    ASSERT_TRUE(player->GetSelection(begin, end));
    EXPECT_EQ(begin, 2);

    // The field has room for one line: the caret's line is the one shown, drawn as a field that
    // holds only that line with the caret at its end draws it.
    const auto sameAsLine = [&](const std::u16string& Line, const std::string& Name) {
        TFieldSetup lineSetup;
        lineSetup.Text = Line;
        auto reference = InputPlayer(dir, Name + "-ref", lineSetup);
        ClickField(*reference, 285);
        auto shown = RenderFrame(*player, kWidth, kHeight, dir, Name);
        auto expected = RenderFrame(*reference, kWidth, kHeight, dir, Name + "-ref");
        return SamePixels(*shown, *expected);
    };
    Stroke(*player, skUp);   // on the first line: no move, no scroll
    Stroke(*player, skEnd);
    EXPECT_TRUE(sameAsLine(u"HI", "keys-multiline-1"));
    Stroke(*player, skRight);
    Stroke(*player, skEnd);
    EXPECT_TRUE(sameAsLine(u"X", "keys-multiline-2"));
    Stroke(*player, skBackspace, u'\b');
    Stroke(*player, skBackspace, u'\b');
    EXPECT_EQ(player->GetVariable("name"), "HI");
    EXPECT_TRUE(sameAsLine(u"HI", "keys-multiline-3"));
}

TEST(SWFPlayerKeys, ArrowsAndPagesMoveTheCaretByDisplayedLines) {
    // Each step: a key (with Shift held when set), then the selection. Up and Down keep the x
    // the caret had before the first of them; Home and End stop where a wrapped line does.
    struct Step {
        uint16_t Key;
        bool Shift;
        int32_t Begin, End;
    };
    struct Case {
        const char* Name;
        const char16_t* Text;
        bool WordWrap;
        std::vector<Step> Steps;
    };
    // Paragraphs HHH, I, XXXX, A: indices 0-2, 4, 6-9, 11. Three H are wider than three X and
    // narrower than four. The field shows two lines: a page.
    // Wrapped: "HIX HIX HIX " (0-11, its last blank at the end of the line) and "HIX" (12-14).
    const Case cases[] = {
        {"paragraphs", u"HHH\rI\rXXXX\rA", false,
         {{skEnd, false, 3, 3},
          {skDown, false, 5, 5},       // the end of the shorter line
          {skDown, false, 9, 9},       // back nearest the kept x
          {skDown, false, 12, 12},
          {skDown, false, 12, 12},     // the last line: no move
          {skUp, false, 9, 9},
          {skUp, true, 5, 9},
          {skUp, true, 3, 9},
          {skUp, false, 3, 3},         // the first line: no move
          {skHome, false, 0, 0},
          {skPageDown, false, 6, 6},   // two lines down
          {skPageDown, true, 6, 11},   // clamped to the last line
          {skPageUp, false, 4, 4},
          {skPageUp, false, 0, 0},
          {skRight, false, 1, 1},
          {skDown, false, 5, 5}}},
        {"wrapped", u"HIX HIX HIX HIX", true,
         {{skEnd, false, 11, 11},      // before the blank the wrap leaves
          {skDown, false, 15, 15},
          {skHome, false, 12, 12},
          {skUp, false, 0, 0},
          {skDown, true, 0, 12},
          {skEnd, true, 0, 15},
          {skHome, true, 0, 12}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        TFieldSetup setup;
        setup.Text = c.Text;
        setup.Multiline = true;
        setup.WordWrap = c.WordWrap;
        setup.Bottom = 105;
        auto player = InputPlayer(dir, std::string("keys-lines-") + c.Name, setup);
        ClickField(*player, 12);
        int32_t begin = -1, end = -1;
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& step = c.Steps[i];
            if (step.Shift) player->KeyDown(skShift);
            Stroke(*player, step.Key);
            if (step.Shift) player->KeyUp(skShift);
            ASSERT_TRUE(player->GetSelection(begin, end)) << c.Name << " step " << i;
            EXPECT_EQ(begin, step.Begin) << c.Name << " step " << i;
            EXPECT_EQ(end, step.End) << c.Name << " step " << i;
        }
        EXPECT_EQ(player->GetVariable("shown"), UTF8Encode(c.Text)) << c.Name;
    }
}

TEST(SWFPlayerKeys, TabMovesTheFocusAmongFieldsAndButtons) {
    // Fields f1 (top right), f2 (top left), f3 (lower right), the read-only r (bottom) and the
    // button b (lower left); a key listener records Selection.getFocus (less "_level0.") and the
    // selection after each Tab. Script runs first; each Tab goes forwards, each Shift+Tab back.
    struct Case {
        const char* Name;
        const char* Script;
        const char* Keys;   // '>' Tab, '<' Shift+Tab
        const char* Log;
    };
    const Case cases[] = {
        {"rows", "", ">>>>><<",
         "f2:0-2,f1:0-2,b:-1--1,f3:0-0,f2:0-2,f3:0-0,b:-1--1,"},
        {"disabled", "f2.tabEnabled = false; b.tabEnabled = false;", ">>><",
         "f1:0-2,f3:0-0,f1:0-2,f3:0-0,"},
        {"invisible", "f1._visible = false;", ">>", "f2:0-2,b:-1--1,"},
        {"tabindex", "f3.tabIndex = 1; b.tabIndex = 3; f1.tabIndex = 2;", ">>>><",
         "f3:0-0,f1:0-2,b:-1--1,f3:0-0,b:-1--1,"},
        {"from setfocus", "Selection.setFocus(f1);", ">", "b:-1--1,"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(300, 200);
        LOGFONTA font;
        font.lfHeight = -20;
        font.lfWeight = FW_NORMAL;
        SetFaceName(font, "Arial");
        TFlashFont* arial = movie->AddFont(font, false);
        arial->AddChars("HI");
        struct Field {
            const char* Name;
            TRect Bounds;
            const char16_t* Text;
            bool ReadOnly;
        };
        const Field fields[] = {{"f1", Rect(150, 10, 290, 40), u"HI", false},
                                {"f2", Rect(10, 10, 140, 40), u"IH", false},
                                {"f3", Rect(150, 100, 290, 130), u"", false},
                                {"r", Rect(10, 150, 290, 180), u"H", true}};
        uint16_t depth = 1;
        for (const Field& f : fields) {
            TFlashText* edit = movie->AddDynamicText("", f.Text, 0xFF000000, arial, f.Bounds);
            edit->SetUseOutlines(true);
            edit->ReadOnly = f.ReadOnly;
            movie->PlaceObject(edit, depth++)->SetName(f.Name);
        }
        TFlashShape* square = movie->AddRectangle(10, 100, 60, 130);
        square->SetSolidColor(MakeSWFRGB(255, 0, 0));
        TFlashButton* button = movie->AddButton(false, true);
        button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsOver | bsHitTest;
        movie->PlaceObject(button, depth++)->SetName("b");
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
            std::string("log = \"\"; o = new Object(); o.onKeyUp = function() {"
                        "  if (Key.getCode() == Key.TAB)"
                        "    log += Selection.getFocus() + \":\" + Selection.getBeginIndex() + \"-\" +"
                        "      Selection.getEndIndex() + \",\"; };"
                        "Key.addListener(o);") +
            c.Script));
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, std::string("keys-tab-") + c.Name);
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == '<') player->KeyDown(skShift);
            Stroke(*player, skTab);
            if (*k == '<') player->KeyUp(skShift);
        }
        std::string log = player->GetVariable("log");
        for (size_t at; (at = log.find("_level0.")) != std::string::npos;) log.erase(at, 8);
        EXPECT_EQ(log, c.Log) << c.Name;
    }
}

TEST(SWFPlayerKeys, ASingleLineFieldScrollsSidewaysToShowTheCaret) {
    testsupport::TempDir dir;
    auto player = InputPlayer(dir, "keys-hscroll", {},
                              "p = new Object(); p.onKeyUp = function() { h = field.hscroll; mh = field.maxhscroll; };"
                              "Key.addListener(p);");
    ClickField(*player, 12);
    const auto hscroll = [&] { return std::stoi(player->GetVariable("h")); };
    const auto maxHScroll = [&] { return std::stoi(player->GetVariable("mh")); };
    Type(*player, u"HHHHHHH");   // fits
    EXPECT_EQ(hscroll(), 0);
    EXPECT_EQ(maxHScroll(), 0);
    Type(*player, u"XXXX");   // wider than the field: the caret stays at its right edge
    const int end = hscroll();
    EXPECT_GT(end, 0);
    EXPECT_EQ(maxHScroll(), end);
    auto scrolled = RenderFrame(*player, kWidth, kHeight, dir, "keys-hscroll-end");
    // The caret is the last dark column, within the field.
    int caretX = -1;
    for (int x = 0; x < kWidth; ++x)
        if (DarkInColumn(*scrolled, x) > 0) caretX = x;
    EXPECT_GE(caretX, 280);
    EXPECT_LT(caretX, 290);

    // Left keeps the view until the caret reaches the left edge.
    for (int i = 0; i < 7; ++i) Stroke(*player, skLeft);
    EXPECT_EQ(hscroll(), end);
    Stroke(*player, skHome);
    EXPECT_EQ(hscroll(), 0);
    auto home = RenderFrame(*player, kWidth, kHeight, dir, "keys-hscroll-home");
    // The same text, whole pixels apart: away from both carets the columns match exactly.
    for (int x = 20; x < 270 - end; ++x)
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(PixelAt(*scrolled, x, y), PixelAt(*home, x + end, y)) << x << "," << y;
    Stroke(*player, skEnd);
    EXPECT_EQ(hscroll(), end);

    // Scripts set it within 0 to maxhscroll.
    const struct {
        const char* Script;
        int HScroll;
    } sets[] = {{"field.hscroll = 3;", 3}, {"field.hscroll = -5;", 0}, {"field.hscroll = 100000;", end}};
    for (const auto& s : sets) {
        testsupport::TempDir setDir;
        TFieldSetup setup;
        setup.Text = u"HHHHHHHXXXX";
        auto scripted = InputPlayer(setDir, "keys-hscroll-set", setup, s.Script + std::string(" h = field.hscroll;"));
        EXPECT_EQ(scripted->GetVariable("h"), std::to_string(s.HScroll)) << s.Script;
    }

    // Deleting the text brings the line back.
    Stroke(*player, skHome);
    player->KeyDown(skShift);
    Stroke(*player, skEnd);
    player->KeyUp(skShift);
    Stroke(*player, skBackspace, u'\b');
    EXPECT_EQ(hscroll(), 0);
    EXPECT_EQ(maxHScroll(), 0);
}

TEST(SWFPlayerKeys, RightAndCentredLinesWiderThanTheFieldScrollSideways) {
    // A line that fits stands at its alignment; once wider than the field it starts at the left
    // edge and scrolls as a left-aligned one does: the same hscroll and maxhscroll, the same
    // pixels, with the caret kept in view.
    const struct {
        const char* Name;
        uint8_t Align;
    } aligns[] = {{"right", 1}, {"centre", 2}};
    const char* script = "p = new Object(); p.onKeyUp = function() { h = field.hscroll; mh = field.maxhscroll; };"
                         "Key.addListener(p);";
    for (const auto& a : aligns) {
        testsupport::TempDir dir;
        const std::string name = std::string("keys-hscroll-") + a.Name;
        TFieldSetup setup;
        setup.Align = a.Align;
        auto aligned = InputPlayer(dir, name, setup, script);
        auto left = InputPlayer(dir, name + "-left", {}, script);
        for (TSWFPlayer* player : {aligned.get(), left.get()}) {
            ClickField(*player, 12);
            Type(*player, u"HHH");
        }
        // Fitting, the aligned line ends at the right edge or is centred: its first dark column
        // is well right of the left-aligned one's.
        auto fits = RenderFrame(*aligned, kWidth, kHeight, dir, name + "-fits");
        auto fitsLeft = RenderFrame(*left, kWidth, kHeight, dir, name + "-fits-left");
        const auto firstDark = [](TBitmap& Bitmap) {
            for (int x = 0; x < Bitmap.Width(); ++x)
                if (DarkInColumn(Bitmap, x) > 0) return x;
            return -1;
        };
        EXPECT_GT(firstDark(*fits), firstDark(*fitsLeft) + 50) << a.Name;
        EXPECT_EQ(aligned->GetVariable("h"), "0") << a.Name;

        for (TSWFPlayer* player : {aligned.get(), left.get()}) Type(*player, u"HHHHXXXX");
        const std::string end = left->GetVariable("h");
        EXPECT_GT(std::stoi(end), 0) << a.Name;
        EXPECT_EQ(aligned->GetVariable("h"), end) << a.Name;
        EXPECT_EQ(aligned->GetVariable("mh"), left->GetVariable("mh")) << a.Name;
        auto wide = RenderFrame(*aligned, kWidth, kHeight, dir, name + "-end");
        auto wideLeft = RenderFrame(*left, kWidth, kHeight, dir, name + "-end-left");
        EXPECT_TRUE(SamePixels(*wide, *wideLeft)) << a.Name;
        for (TSWFPlayer* player : {aligned.get(), left.get()}) Stroke(*player, skHome);
        EXPECT_EQ(aligned->GetVariable("h"), "0") << a.Name;
        auto home = RenderFrame(*aligned, kWidth, kHeight, dir, name + "-home");
        auto homeLeft = RenderFrame(*left, kWidth, kHeight, dir, name + "-home-left");
        EXPECT_TRUE(SamePixels(*home, *homeLeft)) << a.Name;
    }
}

TEST(SWFPlayerKeys, FieldsHearTheirChangesAndFocusMoves) {
    // Fields f1 (left) and f2 (right); Script sets handlers that append to log. Keys: '>' Tab,
    // '<' Shift+Tab, 'c' a click off both fields, 'b' Backspace, else a character typed.
    struct Case {
        const char* Name;
        const char* Script;
        const char* Keys;
        const char* Log;
    };
    const char* handlers =
        "f1.onChanged = function(tf) { log += \"c:\" + tf.text + \",\"; };"
        "f1.onSetFocus = function(old) { log += \"s1<\" + old + \",\"; };"
        "f1.onKillFocus = function(to) { log += \"k1>\" + to + \",\"; };"
        "f2.onSetFocus = function(old) { log += \"s2<\" + old + \",\"; };"
        "f2.onKillFocus = function(to) { log += \"k2>\" + to + \",\"; };"
        "l = new Object(); l.onSetFocus = function(old, to) { log += \"L\" + old + \">\" + to + \",\"; };"
        "Selection.addListener(l); Selection.addListener(l);";
    const std::string removed = std::string(handlers) + "Selection.removeListener(l);";
    const Case cases[] = {
        {"moves", handlers, ">HI>b<bc",
         "s1<null,Lnull>f1,c:H,c:HI,k1>f2,s2<f1,Lf1>f2,k2>f1,s1<f2,Lf2>f1,c:,k1>null,Lf1>null,"},
        // Text set by a script and a Backspace that removes nothing are no change.
        {"no change", "f1.onChanged = function() { log += \"c,\"; }; f1.text = \"H\"; Selection.setFocus(f1); Selection.setSelection(0, 0);",
         "b", ""},
        {"removed listener", removed.c_str(), ">",
         "s1<null,"},
        // Handlers that keep moving the focus are followed a few times only.
        {"ping-pong",
         "f1.onSetFocus = function() { Selection.setFocus(f2); n++; };"
         "f2.onSetFocus = function() { Selection.setFocus(f1); n++; }; n = 0;",
         ">", ""},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(kWidth, kHeight);
        LOGFONTA font;
        font.lfHeight = -20;
        font.lfWeight = FW_NORMAL;
        SetFaceName(font, "Arial");
        TFlashFont* arial = movie->AddFont(font, false);
        arial->AddChars("HI");
        uint16_t depth = 1;
        for (const char* name : {"f1", "f2"}) {
            const int left = depth == 1 ? 10 : 160;
            TFlashText* edit = movie->AddDynamicText("", u"", 0xFF000000, arial, Rect(left, 10, left + 130, 40));
            edit->SetUseOutlines(true);
            movie->PlaceObject(edit, depth++)->SetName(name);
        }
        ASSERT_TRUE(movie->GetFrameActions().CompileFromString(std::string("log = \"\";") + c.Script)) << c.Name;
        movie->ShowFrame();
        auto player = SaveAndLoad(*movie, dir, std::string("keys-events-") + c.Name);
        TBitmap frame;
        player->Render(frame, kWidth, kHeight);
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == '<') player->KeyDown(skShift);
            if (*k == '<' || *k == '>') Stroke(*player, skTab);
            else if (*k == 'b') Stroke(*player, skBackspace, u'\b');
            else if (*k == 'c') {
                player->MouseDown(150, 55);
                player->MouseUp(150, 55);
            } else {
                Type(*player, std::u16string(1, char16_t(*k)));
            }
            if (*k == '<') player->KeyUp(skShift);
        }
        std::string log = player->GetVariable("log");
        for (size_t at; (at = log.find("_level0.")) != std::string::npos;) log.erase(at, 8);
        if (std::string(c.Name) == "ping-pong") {
            EXPECT_GT(std::stoi(player->GetVariable("n")), 0);
            EXPECT_LE(std::stoi(player->GetVariable("n")), 40);
        } else {
            EXPECT_EQ(log, c.Log) << c.Name;
        }
    }
}

TEST(SWFPlayerKeys, ControlKeysSelectCopyCutAndPaste) {
    // Each step: a key ('a', 'c', 'x', 'v' with Control; 'R' Right; 'E' Shift+End; 'h' typed),
    // then the field's text, its selection and the clipboard. The click puts the caret at 0.
    struct Step {
        char Key;
        const char* Text;
        int32_t Begin, End;
        const char* Clipboard;
    };
    struct Case {
        const char* Name;
        TFieldSetup Setup;
        const char* Clipboard;
        std::vector<Step> Steps;
    };
    TFieldSetup plain;
    plain.Text = u"HIX";
    TFieldSetup password = plain;
    password.Password = true;
    TFieldSetup multiline;
    multiline.Multiline = true;
    TFieldSetup limited;
    limited.MaxLength = 4;
    TFieldSetup readOnly = plain;
    readOnly.ReadOnly = true;
    const Case cases[] = {
        {"plain", plain, "",
         {{'a', "HIX", 0, 3, ""},
          {'c', "HIX", 0, 3, "HIX"},
          {'R', "HIX", 3, 3, "HIX"},
          {'v', "HIXHIX", 6, 6, "HIX"},
          {'a', "HIXHIX", 0, 6, "HIX"},
          {'h', "HIXHIX", 0, 6, "HIX"},   // Control held: no typing
          {'x', "", 0, 0, "HIXHIX"},
          {'c', "", 0, 0, "HIXHIX"}}},      // nothing selected: the clipboard stays
        {"password", password, "A",
         {{'a', "HIX", 0, 3, "A"}, {'c', "HIX", 0, 3, "A"}, {'x', "HIX", 0, 3, "A"}, {'v', "A", 1, 1, "A"}}},
        {"multiline", multiline, "H\r\nI\nX\tA\x01",
         {{'v', "H\rI\rX\tA", 7, 7, "H\r\nI\nX\tA\x01"}, {'a', "H\rI\rX\tA", 0, 7, "H\r\nI\nX\tA\x01"},
          {'c', "H\rI\rX\tA", 0, 7, "H\nI\nX\tA"}}},
        {"single line", plain, "AA\nXX", {{'E', "HIX", 0, 3, "AA\nXX"}, {'v', "AA", 2, 2, "AA\nXX"}}},
        {"maxchars", limited, "HIXHIX", {{'v', "HIXH", 4, 4, "HIXHIX"}}},
        {"read-only", readOnly, "A",
         {{'a', "HIX", 0, 3, "A"}, {'x', "HIX", 0, 3, "A"}, {'v', "HIX", 0, 3, "A"}, {'c', "HIX", 0, 3, "HIX"}}},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto player = InputPlayer(dir, std::string("keys-clipboard-") + c.Name, c.Setup);
        std::string clipboard = c.Clipboard;
        player->SetClipboard({[&] { return clipboard; }, [&](const std::string& Text) { clipboard = Text; }});
        ClickField(*player, 12);
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& step = c.Steps[i];
            const bool control = step.Key >= 'a' && step.Key <= 'z';
            const bool shift = step.Key == 'E';
            if (control) player->KeyDown(skControl);
            if (shift) player->KeyDown(skShift);
            if (step.Key == 'R') Stroke(*player, skRight);
            else if (shift) Stroke(*player, skEnd);
            else Stroke(*player, uint16_t(step.Key - 32), step.Key == 'h' ? u'h' : 0);
            if (shift) player->KeyUp(skShift);
            if (control) player->KeyUp(skControl);
            const std::string where = std::string(c.Name) + " step " + std::to_string(i);
            EXPECT_EQ(player->GetVariable("shown"), step.Text) << where;
            int32_t begin = -1, end = -1;
            ASSERT_TRUE(player->GetSelection(begin, end)) << where;
            EXPECT_EQ(begin, step.Begin) << where;
            EXPECT_EQ(end, step.End) << where;
            EXPECT_EQ(clipboard, step.Clipboard) << where;
        }
    }
}

namespace {

const TPixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// A 200 × 80 movie: the button b in (20, 20)-(60, 60), up red, over green, down blue; the clip c
// in (80, 20)-(120, 60) with press and release clip events; the clip p in (140, 20)-(180, 60)
// without handlers. Their press and release handlers (blocks and methods) append to log, as
// does b's keyPress "<Enter>" block; each Tab appends the focus. Script runs last.
std::unique_ptr<TSWFPlayer> ButtonsPlayer(const testsupport::TempDir& Dir, const std::string& Name,
                                          const std::string& Script = "", uint8_t Version = 8) {
    auto movie = NewMovie(200, 80, 12, Version);
    const TPixel colors[] = {kRed, kGreen, kBlue};
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        square->SetSolidColor(MakeSWFRGB(uint8_t(colors[i].R), uint8_t(colors[i].G), uint8_t(colors[i].B)));
        ids[i] = square->GetCharacterID();
    }
    TFlashButton* button = movie->AddButton(false, true);
    const uint8_t states[] = {bsUp | bsHitTest, bsOver, bsDown};
    for (int i = 0; i < 3; ++i) {
        button->GetButton().AddButtonRecord(ids[i]).ButtonState = states[i];
        button->GetButton().GetButtonRecord(i)->Depth = uint16_t(i + 1);
    }
    EXPECT_TRUE(button->CompileButtonActionsFromText(
        "on (press) { _root.log += \"press,\"; }\n"
        "on (release) { _root.log += \"release,\"; }\n"
        "on (keyPress \"<Enter>\") { _root.log += \"key,\"; }"));
    movie->PlaceObject(button, 1)->SetName("b");
    TFlashSprite* sprite = AddRectangleSprite(*movie, 40, 40, MakeSWFRGB(128, 128, 128));
    TFlashPlaceObject* clip = movie->PlaceObject(sprite, 2);
    clip->SetName("c");
    clip->SetTranslate(80, 20);
    EXPECT_TRUE(clip->CompileClipActionsFromText(
        "onClipEvent (press) { _root.log += \"cpress,\"; }\n"
        "onClipEvent (release) { _root.log += \"crelease,\"; }"));
    TFlashPlaceObject* plain = movie->PlaceObject(sprite, 3);
    plain->SetName("p");
    plain->SetTranslate(140, 20);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
        "log = \"\";"
        "b.onPress = function() { _root.log += \"onPress,\"; };"
        "b.onRelease = function() { _root.log += \"onRelease,\"; };"
        "c.onRelease = function() { _root.log += \"c.onRelease,\"; };"
        "o = new Object(); o.onKeyUp = function() {"
        "  if (Key.getCode() == Key.TAB) log += Selection.getFocus() + \":\"; };"
        "Key.addListener(o);" +
        Script));
    movie->ShowFrame();
    return SaveAndLoad(*movie, Dir, Name);
}

}  // namespace

TEST(SWFPlayerKeys, EnterAndSpacePressTheFocusedButtonOrClip) {
    // Each step: keys ('>' Tab, 'E' Enter, 'S' Space, 'd'/'u' Space down/up, 'm' the mouse onto
    // b), then what the step added to the log (less "_level0.") and the colour b shows.
    struct Step {
        const char* Keys;
        const char* Log;
        TPixel Shown;
    };
    const Step steps[] = {
        {"E", "key,", kRed},   // nothing has the focus: only the keyPress block runs
        {">", "b:", kGreen},   // Tab rolls the pointer's part over onto it
        {"d", "press,onPress,", kBlue},
        {"d", "", kBlue},   // held: no second press
        {"u", "release,onRelease,", kGreen},
        {"E", "key,", kGreen},   // its keyPress block takes the key: no press
        {">", "c:", kRed},   // p has no handlers: no tab stop
        {"SE", "cpress,crelease,c.onRelease,key,", kRed},
        {">", "b:", kGreen},
        {"md", "press,onPress,", kBlue},
        {"u", "release,onRelease,", kGreen},   // the mouse is over it
    };
    testsupport::TempDir dir;
    auto player = ButtonsPlayer(dir, "keys-activate");
    std::string log;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        for (const char* k = step.Keys; *k; ++k) {
            switch (*k) {
                case '>': Stroke(*player, skTab); break;
                case 'E': Stroke(*player, skEnter, u'\r'); break;
                case 'S': Stroke(*player, skSpace, u' '); break;
                case 'd': player->KeyDown(skSpace); player->KeyPress(u' '); break;
                case 'u': player->KeyUp(skSpace); break;
                case 'm': {
                    TBitmap frame;
                    player->Render(frame, 200, 80);
                    player->MouseMove(40, 40);
                    break;
                }
            }
        }
        auto frame = RenderFrame(*player, 200, 80, dir, "keys-activate-" + std::to_string(i));
        std::string now = player->GetVariable("log");
        for (size_t at; (at = now.find("_level0.")) != std::string::npos;) now.erase(at, 8);
        EXPECT_EQ(now.substr(std::min(log.size(), now.size())), step.Log) << "step " << i;
        log = now;
        EXPECT_EQ(PixelAt(*frame, 40, 40), step.Shown) << "step " << i;
    }
}

TEST(SWFPlayerKeys, TheFocusHearsKeysBeforeTheKeyListeners) {
    // setFocus rolls the pointer's part over onto b; a key goes to b, then to the listener, Tab
    // too; Tab moves on to c, which rolls b out and hears Tab going up.
    testsupport::TempDir dir;
    auto player = ButtonsPlayer(dir, "keys-focus-first",
                                "o.onKeyDown = function() { log += \"L\" + Key.getCode() + \",\"; };"
                                "b.onKeyDown = function() { log += \"b\" + Key.getCode() + \",\"; };"
                                "b.onKeyUp = function() { log += \"bu\" + Key.getCode() + \",\"; };"
                                "Selection.setFocus(b);");
    auto frame = RenderFrame(*player, 200, 80, dir, "keys-focus-first-0");
    EXPECT_EQ(PixelAt(*frame, 40, 40), kGreen);
    Stroke(*player, 'A', u'a');
    Stroke(*player, skTab);
    EXPECT_EQ(player->GetVariable("log"), "b65,L65,bu65,b9,L9,_level0.c:");
    frame = RenderFrame(*player, 200, 80, dir, "keys-focus-first-1");
    EXPECT_EQ(PixelAt(*frame, 40, 40), kRed);
}

TEST(SWFPlayerKeys, TheFocusedButtonOrClipHasAYellowRectangle) {
    // Each case: Script, then keys and the mouse ('>' Tab, 'e' Enter, 'a' the key A, on no
    // button: 'c' a click, 'd' a press, 'u' a release, 'm' a move); the box that has the
    // rectangle afterwards ('b' the button (20, 20)-(60, 60), 'c' and 'p' the clips at x 80 and
    // 140, '-' none), and the values of _focusrect, b._focusrect and c._focusrect scripts see.
    // Version is the movie's SWF version (8 when 0).
    struct Case {
        const char* Name;
        const char* Script;
        const char* Keys;
        char Boxed;
        const char* Values;
        uint8_t Version = 0;
    };
    const Case cases[] = {
        {"tab", "", ">", 'b', "true,null,null"},
        {"tab twice", "", ">>", 'c', "true,null,null"},
        {"pressed", "", ">e", 'b', "true,null,null"},
        // The mouse hides the rectangle of the object that keeps the focus: up to SWF 8 a move
        // or a press until a key goes down, from SWF 9 a press while the button is held.
        {"clicked away", "", ">c", '-', "true,null,null"},
        {"moved away", "", ">m", '-', "true,null,null"},
        {"key after click", "", ">ca", 'b', "true,null,null"},
        {"key after move", "", ">ma", 'b', "true,null,null"},
        {"tab after click", "", ">c>", 'c', "true,null,null"},
        {"swf 9 moved", "", ">m", 'b', "true,null,null", 9},
        {"swf 9 held", "", ">d", '-', "true,null,null", 9},
        {"swf 9 clicked", "", ">c", 'b', "true,null,null", 9},
        {"set focus", "Selection.setFocus(c);", "", 'c', "true,null,null"},
        {"global off", "_focusrect = false;", ">", '-', "false,null,null"},
        {"global off by property", "setProperty(\"\", _focusrect, false);", ">", '-', "false,null,null"},
        {"own on", "_focusrect = false; b._focusrect = true;", ">", 'b', "false,true,null"},
        {"own off", "c._focusrect = false;", ">>", '-', "true,null,false"},
        {"own off, other", "c._focusrect = false;", ">>>", 'b', "true,null,false"},
        {"hidden", "b._visible = false; Selection.setFocus(b);", "", '-', "true,null,null"},
        // tabEnabled puts a clip without handlers in the order, or takes one with them out.
        {"tab enabled clip", "p.tabEnabled = true;", ">>>", 'p', "true,null,null"},
        {"tab disabled clip", "c.tabEnabled = false;", ">>", 'b', "true,null,null"},
    };
    const TPixel kYellow{255, 255, 0};
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const std::string name = std::string("keys-focusrect-") + c.Name;
        auto player = ButtonsPlayer(dir, name,
                                    std::string(c.Script) +
                                        "values = _focusrect + \",\" + b._focusrect + \",\" + c._focusrect;",
                                    c.Version ? c.Version : 8);
        EXPECT_EQ(player->GetVariable("values"), c.Values) << c.Name;
        TBitmap first;
        player->Render(first, 200, 80);
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == '>') Stroke(*player, skTab);
            if (*k == 'e') Stroke(*player, skEnter, u'\r');
            if (*k == 'a') Stroke(*player, 'A', u'a');
            if (*k == 'c' || *k == 'd') player->MouseDown(190, 75);
            if (*k == 'c' || *k == 'u') player->MouseUp(190, 75);
            if (*k == 'm') player->MouseMove(190, 70);
        }
        auto frame = RenderFrame(*player, 200, 80, dir, name);
        // The rectangle lies on the outermost pixels of the box, and nothing else is yellow.
        int yellow = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x) yellow += PixelAt(*frame, x, y) == kYellow;
        if (c.Boxed == '-') {
            EXPECT_EQ(yellow, 0) << c.Name;
            continue;
        }
        // Three pixels wide: the 40 x 40 box less its 34 x 34 inside.
        EXPECT_EQ(yellow, 40 * 40 - 34 * 34) << c.Name;
        const int left = c.Boxed == 'b' ? 20 : c.Boxed == 'c' ? 80 : 140, right = left + 39;
        for (int band = 0; band < 3; ++band)
            for (int i = band; i < 40 - band; ++i) {
                EXPECT_EQ(PixelAt(*frame, left + i, 20 + band), kYellow) << c.Name << " top " << i;
                EXPECT_EQ(PixelAt(*frame, left + i, 59 - band), kYellow) << c.Name << " bottom " << i;
                EXPECT_EQ(PixelAt(*frame, left + band, 20 + i), kYellow) << c.Name << " left " << i;
                EXPECT_EQ(PixelAt(*frame, right - band, 20 + i), kYellow) << c.Name << " right " << i;
            }
        // Within the rectangle the object is drawn as it was, the button in its over state
        // unless the pointer moved off it since.
        const bool over = c.Boxed == 'b' && !std::strchr(c.Keys, 'm');
        EXPECT_EQ(PixelAt(*frame, left + 3, 23), over ? kGreen : PixelAt(first, left + 3, 23)) << c.Name;
    }
}

TEST(SWFPlayerKeys, FieldListenersHearChangesAndScrolling) {
    // The field shows one line of its text ("H", "I", "X" as three paragraphs when multiline, one
    // line wider than the field when not); the listener l, added twice, logs onChanged with the
    // field's name and onScroller with scroll/maxscroll/hscroll ("max" for maxhscroll). Script
    // runs after that; keys:
    // 'v' Down, 'e' Enter, 'h' Home, 'x' X typed, after a click at the field's start.
    struct Case {
        const char* Name;
        bool Multiline;
        const char* Script;
        const char* Keys;
        const char* Log;
    };
    const char* listen =
        "log = \"\"; l = new Object();"
        "l.onChanged = function(tf) { log += \"c:\" + tf._name + \",\"; };"
        "l.onScroller = function(tf) { log += \"s:\" + tf.scroll + \"/\" + tf.maxscroll + \"/\" +"
        "  (tf.hscroll > 0 && tf.hscroll == tf.maxhscroll ? \"max\" : tf.hscroll) + \",\"; };"
        "added = field.addListener(l); field.addListener(l);";
    const Case cases[] = {
        {"set scroll", true, "field.scroll = 2;", "", "s:2/3/0,"},
        {"same scroll", true, "field.scroll = 1;", "", ""},
        {"scroll beyond", true, "field.scroll = 10;", "", "s:3/3/0,"},   // up to maxscroll
        {"text", true, "field.text = \"H\";", "", "s:1/1/0,"},   // maxscroll 3 to 1
        {"typing", true, "", "vve", "s:2/3/0,s:3/3/0,c:field,s:4/4/0,"},
        {"removed", true, "removed = field.removeListener(l); again = field.removeListener(l); field.scroll = 2;", "x",
         ""},
        {"own handler", true,
         "field.removeListener(l); field.onScroller = function(tf) { _root.log += \"own:\" + tf.scroll + \",\"; };"
         "field.scroll = 3;",
         "", "own:3,"},
        {"set hscroll", false, "field.hscroll = 3;", "", "s:1/1/3,"},
        // Only maxhscroll changes: the line grows.
        {"wider", false, "field.text = \"HHHHHHHXXXX\";", "", "s:1/1/0,"},
        {"typing sideways", false, "", "xh", "s:1/1/max,c:field,s:1/1/max,s:1/1/0,"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        TFieldSetup setup;
        setup.Multiline = c.Multiline;
        setup.Text = c.Multiline ? u"H\rI\rX" : u"HHHHHHHXXX";
        auto player = InputPlayer(dir, std::string("keys-listeners-") + c.Name, setup, std::string(listen) + c.Script);
        EXPECT_EQ(player->GetVariable("added"), "true") << c.Name;
        if (*c.Keys) ClickField(*player, 12);
        for (const char* k = c.Keys; *k; ++k) {
            if (*k == 'v') Stroke(*player, skDown);
            if (*k == 'e') Stroke(*player, skEnter, u'\r');
            if (*k == 'h') Stroke(*player, skHome);
            if (*k == 'x') {
                Stroke(*player, skEnd);
                Type(*player, u"X");
            }
        }
        EXPECT_EQ(player->GetVariable("log"), c.Log) << c.Name;
        if (std::string(c.Name) == "removed") {
            EXPECT_EQ(player->GetVariable("removed"), "true");
            EXPECT_EQ(player->GetVariable("again"), "false");
        }
    }
}
