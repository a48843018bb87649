// Control texts, hot keys, shortcut texts, menu strings and the action links of the set.
#include <gtest/gtest.h>

#include "controls/UniActnList.h"
#include "controls/UniForms.h"
#include "controls/UniMenus.h"
#include "controls/UniSystem.h"
#include "controls/UniWindows.h"
#include "forms/Buttons.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

TEST(UniHotKeys, PositionsCharactersAndStripping) {
    struct Row { const char16_t* caption; int pos; const char16_t* hotKey; const char16_t* stripped; };
    const Row rows[] = {
        {u"&File", 2, u"F", u"File"},
        {u"Save && &Exit", 10, u"E", u"Save & Exit"},
        {u"A&&B", 0, u"", u"A&B"},
        {u"Ends&", 0, u"", u"Ends"},
        {u"&a&b", 4, u"b", u"ab"},
        {u"", 0, u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.caption));
        // The position is 1-based and points at the character after the single '&': "Save &&
        // &Exit" gives 10, a doubled '&' is literal, a trailing '&' marks nothing, and with two
        // marks the last one wins.
        EXPECT_EQ(WideHotKeyPos(row.caption), row.pos);
        EXPECT_EQ(WideHotKeyChar(row.caption), WideString(row.hotKey));
        EXPECT_EQ(WideStripHotKey(row.caption), WideString(row.stripped));
    }
    EXPECT_EQ(WideStripHotKey(u"File(&F)"), u"File(F)");
    // A global switch; with it on, a trailing "(&F)" is removed entirely instead of losing only
    // the '&'. It is set back to false for the following code.
    WideSysLocaleFarEast = true;
    EXPECT_EQ(WideStripHotKey(u"File(&F)"), u"File");
    WideSysLocaleFarEast = false;

    // WideSameCaption ignores both the marker and case; the Exact form ignores where the marker
    // sits but not case.
    EXPECT_TRUE(WideSameCaption(u"&Open", u"oPEN"));
    EXPECT_FALSE(WideSameCaptionExact(u"&Open", u"oPEN"));
    EXPECT_TRUE(WideSameCaptionExact(u"Op&en", u"&Open"));
}

TEST(UniHotKeys, SyncHotKeyPositionMovesTheAmpersand) {
    WideString dest = u"Ex&it";
    // The texts match once the marker is removed, so dest takes the source's marker position; a
    // literal "&&" stays as it is.
    SyncHotKeyPosition(u"E&xit", dest);
    EXPECT_EQ(dest, u"E&xit");
    WideString literal = u"A && &B";
    SyncHotKeyPosition(u"&A && B", literal);
    EXPECT_EQ(literal, u"&A && B");
    // Different texts are left alone.
    WideString other = u"&Close";
    SyncHotKeyPosition(u"&Open", other);
    EXPECT_EQ(other, u"&Close");
}

TEST(UniShortCuts, Texts) {
    struct Row { TShortCut shortCut; const char16_t* text; };
    const Row rows[] = {
        {TShortCut(scCtrl | 'S'), u"Ctrl+S"},
        {TShortCut(scShift | 0x74), u"Shift+F5"},
        {TShortCut(scAlt | '1'), u"Alt+1"},
        {TShortCut(scShift | scCtrl | scAlt | 'Z'), u"Shift+Ctrl+Alt+Z"},
        {TShortCut(scCtrl | 0x65), u"Ctrl+5"},   // number pad
        {TShortCut(0x2E), u"Del"},
        {TShortCut(scCtrl | 0x00), u""},
    };
    // Modifiers are named in the order Shift, Ctrl, Alt, keypad keys read as plain digits, and a
    // shortcut with no key gives an empty text.
    for (const Row& row : rows) EXPECT_EQ(WideShortCutToText(row.shortCut), WideString(row.text)) << row.shortCut;
}

TEST(UniMenus, MenuStringShowsTheShortCutOnlyInsideSubmenus) {
    TUniMainMenu menu;
    auto* file = new TUniMenuItem(&menu);
    file->SetCaption(u"&文件");
    file->SetShortCut(TShortCut(scCtrl | 'F'));
    menu.Items()->Add(file);
    auto* save = new TUniMenuItem(&menu);
    save->SetCaption(u"&Save");
    save->SetShortCut(TShortCut(scCtrl | 'S'));
    file->Add(save);
    // An item inside a submenu gets a tab and its shortcut text, while a top-level item of the
    // main menu shows only its caption although it has a shortcut.
    EXPECT_EQ(save->MenuString(), u"&Save\tCtrl+S");
    EXPECT_EQ(file->MenuString(), u"&文件");
}

TEST(UniActions, MenuItemLinkIgnoresHotKeysAndCaseButNotForHints) {
    TForm form;
    TUniAction action(&form);
    action.SetCaption(u"open");
    action.SetHint(u"Open|Opens a file");
    TUniMenuItem item(&form);
    item.SetAction(&action);
    // The caption differs from the action's only by the marker and case, so it still counts as
    // linked; the hint differs only by case, yet the test expects it not to follow the action.
    item.SetCaption(u"&Open");
    item.SetHint(u"open|opens a file");
    ASSERT_NE(item.ActionLink(), nullptr);
    EXPECT_EQ(item.ActionLink()->ClassName(), "TUniMenuActionLink");
    action.SetCaption(u"Öffnen");
    EXPECT_EQ(item.Caption(), u"Öffnen");
    action.SetHint(u"Öffnen|Öffnet eine Datei");
    EXPECT_EQ(item.Hint(), u"open|opens a file");
}

TEST(UniActions, TakeOverActionTextWithAndWithoutDefaults) {
    TForm form;
    TUniAction action(&form);
    action.SetCaption(u"Сохранить");
    action.SetHint(u"Сохранить|Сохраняет файл");

    struct Row { const char16_t* caption; const char16_t* hint; bool checkDefaults; const char16_t* caption2; const char16_t* hint2; };
    // With checkDefaults an empty text or one equal to the control's name counts as a default and
    // is replaced, while an own text and hint stay; without checkDefaults both are always
    // replaced.
    const Row rows[] = {
        {u"", u"", true, u"Сохранить", u"Сохранить|Сохраняет файл"},
        {u"Edit1", u"", true, u"Сохранить", u"Сохранить|Сохраняет файл"},
        {u"Mine", u"own", true, u"Mine", u"own"},
        {u"Mine", u"own", false, u"Сохранить", u"Сохранить|Сохраняет файл"},
    };
    for (const Row& row : rows) {
        TEdit edit(&form);
        edit.SetName("Edit1");
        edit.SetText(row.caption);
        edit.SetHint(row.hint);
        TakeOverActionText(&edit, &action, row.checkDefaults);
        EXPECT_EQ(edit.Text(), WideString(row.caption2));
        EXPECT_EQ(edit.Hint(), WideString(row.hint2));
    }
    // A plain framework action is left to the framework.
    TAction plain(&form);
    plain.SetCaption(u"Plain");
    TEdit edit(&form);
    TakeOverActionText(&edit, &plain, false);
    EXPECT_EQ(edit.Text(), u"");
}

TEST(UniActions, LinkClassesByKindAndAssignment) {
    TForm form;
    TBitBtn bitBtn(&form);
    TLabel label(&form);
    TSpeedButton speed(&form);
    // The link class follows the kind of control: a bit button, a non-windowed label, a windowed
    // form and a speed button each get a different class.
    EXPECT_EQ(WideActionLinkClass(&bitBtn)->ClassName(), "TUniButtonActionLink");
    EXPECT_EQ(WideActionLinkClass(&label)->ClassName(), "TUniControlActionLink");
    EXPECT_EQ(WideActionLinkClass(&form)->ClassName(), "TUniWinControlActionLink");
    EXPECT_EQ(WideActionLinkClass(&speed)->ClassName(), "TUniSpeedButtonActionLink");

    TUniAction source(&form), copy(&form);
    source.SetCaption(u"日本語");
    source.SetHint(u"ヒント");
    source.SetShortCut(TShortCut(scCtrl | 'J'));
    copy.Assign(source);
    EXPECT_EQ(copy.Caption(), u"日本語");
    EXPECT_EQ(copy.Hint(), u"ヒント");
    EXPECT_EQ(copy.ShortCut(), TShortCut(scCtrl | 'J'));
    label.SetCaption(u"Ярлык");
    // Assigning from a label takes over its caption.
    copy.Assign(label);
    EXPECT_EQ(copy.Caption(), u"Ярлык");
}

TEST(UniWindows, SyncedTextsAndHints) {
    // The UTF-16 copy wins while the 8-bit text is its form; otherwise it follows the 8-bit text.
    WideString wide = u"Grüße";
    EXPECT_EQ(SyncedWideText(wide, WideToAnsiText(u"Grüße")), u"Grüße");
    EXPECT_EQ(SyncedWideText(wide, "changed"), u"changed");

    // A text that does not survive the code page but has the current 8-bit form still changes
    // the 8-bit property, through an empty text.
    WideString current = WideString(1, char16_t(0xD800));
    std::string ansi = WideToAnsiText(current);
    WideString other = WideString(1, char16_t(0xDBFF));
    // Two different lone surrogates give the same 8-bit text, so the 8-bit form alone cannot tell
    // them apart.
    ASSERT_EQ(WideToAnsiText(other), ansi);
    std::vector<std::string> sets;
    StoreSyncedWideText(other, current, ansi, [&](const std::string& s) { sets.push_back(s); });
    EXPECT_EQ(current, other);
    // The setter receives "" and then the 8-bit text, so the 8-bit property sees a change although
    // its value ends up the same; a second identical call makes no calls at all.
    EXPECT_EQ(sets, (std::vector<std::string>{"", ansi}));
    sets.clear();
    StoreSyncedWideText(other, current, ansi, [&](const std::string& s) { sets.push_back(s); });
    EXPECT_TRUE(sets.empty());

    EXPECT_EQ(WideShortHint(u"Open|Opens a file"), u"Open");
    EXPECT_EQ(WideLongHint(u"Open|Opens a file"), u"Opens a file");
    EXPECT_EQ(WideLongHint(u"Open"), u"Open");
    TForm form;
    form.SetHint(u"Форма|Длинная");
    TEdit edit(&form);
    edit.SetParent(&form);
    // The edit has no hint of its own, so it shows its parent's, while WideControlOwnHint returns
    // only its own empty one.
    EXPECT_EQ(WideControlHint(&edit), u"Форма|Длинная");
    EXPECT_EQ(WideControlOwnHint(&edit), u"");
}

TEST(UniWindows, CharMessagesPackCharactersAbove255) {
    TMessage message{WM_CHAR, 0x4E2D, 0, 0};
    // A unit above 255 leaves 255 in the low word of WParam, while WideCharOfCharMessage still
    // returns the full character and RestoreCharMessage puts the original WParam back.
    MakeCharMessageSafe(message);
    EXPECT_EQ(message.WParam & 0xFFFF, 255u);
    EXPECT_EQ(WideCharOfCharMessage(message), u'\u4E2D');
    RestoreCharMessage(message);
    EXPECT_EQ(message.WParam, 0x4E2Du);
    TMessage low{WM_CHAR, u'é', 0, 0};
    // A unit up to 255 is left unchanged.
    MakeCharMessageSafe(low);
    EXPECT_EQ(low.WParam, uintptr_t(u'é'));
    SetWideCharOfCharMessage(low, u'\u00FF');
    EXPECT_EQ(WideCharOfCharMessage(low), u'\u00FF');
}

TEST(UniMenus, SelectingAnItemShowsItsLongHintAndClosingEmptiesIt) {
    TUniForm form;
    auto* menu = new TUniMainMenu(&form);
    auto* file = new TUniMenuItem(&form);
    file->SetCaption(u"&Datei");
    menu->Items()->Add(file);
    auto* open = new TUniMenuItem(&form);
    open->SetCaption(u"Ö&ffnen");
    open->SetHint(u"Öffnen|Öffnet die Datei");
    file->Add(open);
    form.SetMenu(menu);
    // Selecting the item by its command sets the application hint to the part of its hint after
    // '|'.
    form.Perform(WM_MENUSELECT, open->Command(), 0);
    EXPECT_EQ(UniApplication().Hint(), u"Öffnet die Datei");
    // 0xFFFF in the high word with a zero handle is how Windows reports a closed menu; the hint is
    // then emptied.
    form.Perform(WM_MENUSELECT, uintptr_t(0xFFFF) << 16, 0);
    EXPECT_EQ(UniApplication().Hint(), u"");
}
