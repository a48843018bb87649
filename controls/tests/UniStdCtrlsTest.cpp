// Forms, hints and the standard controls of the set: accelerators, action links, combo-box
// items and incremental search, hint texts.
#include <gtest/gtest.h>

#include "controls/UniForms.h"
#include "controls/UniGraphics.h"
#include "controls/UniStdCtrls.h"
#include "controls/UniSystem.h"

namespace {

// Shows a 300×200 form for one test and hides it again on the way out, so controls added to it sit
// on a visible form while keys and focus are tried.
struct Shown {
    TUniForm form;
    Shown() {
        form.SetBounds(0, 0, 300, 200);
        form.Show();
    }
    ~Shown() { form.Hide(); }
    template <typename T>
    T* Add(int left, int top) {
        auto* control = new T(&form);
        control->SetParent(&form);
        control->SetBounds(left, top, 100, 24);
        return control;
    }
};

// Hands the application a clock that reads the field now, so a test moves time by changing it
// rather than waiting; the destructor passes an empty function to give the clock back.
struct Clock {
    uint64_t now = 10000;
    Clock() { Application().SetClock([this] { return now; }); }
    ~Clock() { Application().SetClock({}); }
};

// Sends each UTF-16 unit of keys as its own WM_CHAR, so "\b" and "\t" arrive as Backspace and Tab
// characters.
void Type(TControl& control, const WideString& keys) {
    for (char16_t key : keys) control.Perform(WM_CHAR, key, 0);
}

}  // namespace

// '&' marks the hot key that follows it, matched without regard to case for Latin and Cyrillic
// letters alike; "&&" stands for a literal ampersand, so '&' is no hot key in "A && B", and a
// letter not after '&' is none either.
TEST(UniAccelerators, IsWideCharAccel) {
    struct Row { char16_t key; const char16_t* caption; bool accel; };
    const Row rows[] = {
        {u'o', u"&Open", true}, {u'O', u"&Open", true}, {u'o', u"Op&en", false},
        {u'я', u"&Яблоко", true}, {u'a', u"No hot key", false}, {u'&', u"A && B", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsWideCharAccel(row.key, row.caption), row.accel) << WideToUtf8(row.caption);
}

// Each WM_SYSCHAR goes to the form, which returns 1 when some control took the key and 0 when no
// caption has it as hot key, as with 'ж' at the end.
TEST(UniAccelerators, EachControlKindDoesItsOwnThing) {
    Shown shown;
    auto* check = shown.Add<TUniCheckBox>(10, 10);
    check->SetCaption(u"&Яблоко");
    auto* radio = shown.Add<TUniRadioButton>(10, 40);
    radio->SetCaption(u"&Груша");
    auto* button = shown.Add<TUniButton>(10, 70);
    button->SetCaption(u"&Слива");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    auto* label = shown.Add<TUniLabel>(10, 100);
    auto* edit = shown.Add<TUniEdit>(120, 100);
    label->SetCaption(u"&Имя:");
    label->SetFocusControl(edit);

    // The check box both toggles and takes focus.
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'я', 0), 1);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(shown.form.ActiveControl(), check);
    // The radio button is focused, not checked.
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'Г', 0), 1);
    EXPECT_EQ(shown.form.ActiveControl(), radio);
    EXPECT_FALSE(radio->Checked());
    // The button takes no focus check here; it runs OnClick once.
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'с', 0), 1);
    EXPECT_EQ(clicks, 1);
    // The label passes the hot key on to its FocusControl, so the edit becomes active.
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'и', 0), 1);
    EXPECT_EQ(shown.form.ActiveControl(), edit);
    EXPECT_EQ(shown.form.Perform(WM_SYSCHAR, u'ж', 0), 0);
}

// A control follows its action's caption until the caption is set on the control itself; from then
// CaptionIsStored is true and later action changes no longer reach it.
TEST(UniActionsOnControls, LinkedUntilEditedByHand) {
    TUniForm form;
    TUniAction action(&form);
    action.SetCaption(u"Старт");
    TUniButton linked(&form), edited(&form);
    linked.SetAction(&action);
    edited.SetAction(&action);
    EXPECT_EQ(linked.ActionLink()->ClassName(), "TUniButtonActionLink");
    // Linking the action to the buttons leaves the owning form's caption empty.
    EXPECT_EQ(form.Caption(), u"");
    edited.SetCaption(u"Мой текст");
    EXPECT_FALSE(CaptionIsStored(&linked));
    EXPECT_TRUE(CaptionIsStored(&edited));
    action.SetCaption(u"Стоп");
    EXPECT_EQ(linked.Caption(), u"Стоп");
    EXPECT_EQ(edited.Caption(), u"Мой текст");

    // A plain framework action reaches the control too.
    TAction plain(&form);
    plain.SetCaption(u"Plain é");
    TUniEdit edit(&form);
    edit.SetAction(&plain);
    EXPECT_EQ(edit.Text(), u"Plain é");
}

// Items in order are apple, Abacus, abc, banana, bravo, Ärger. Keys typed less than 1250 clock
// units apart extend one search string and pick the first item starting with it, ignoring case:
// a→0, ab→1, abc→2 after a gap of 1249; after a gap of 1250 'b' starts over at banana (3),
// br→bravo (4), Backspace drops 'r' and ba→banana (3).
TEST(UniComboBox, ListStyleSearchesIncrementallyAndStartsAfreshAfterAPause) {
    Shown shown;
    Clock clock;
    auto* combo = shown.Add<TUniComboBox>(10, 10);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* item : {u"apple", u"Abacus", u"abc", u"banana", u"bravo", u"Ärger"}) combo->Items().Add(item);
    int selects = 0;
    combo->OnSelect = [&](TObject*) { ++selects; };

    Type(*combo, u"a");
    EXPECT_EQ(combo->ItemIndex(), 0);
    clock.now += 100;
    Type(*combo, u"b");
    EXPECT_EQ(combo->ItemIndex(), 1);   // "ab" without regard to case
    EXPECT_EQ(combo->Text(), u"Abacus");
    // 1249 is just under the pause that ends a search; the next step of 1250 is the shortest gap
    // shown to restart it.
    clock.now += 1249;
    Type(*combo, u"c");
    EXPECT_EQ(combo->ItemIndex(), 2);   // "abc" still one search
    clock.now += 1250;
    Type(*combo, u"b");
    EXPECT_EQ(combo->ItemIndex(), 3);   // a new search for "b"
    Type(*combo, u"r");
    EXPECT_EQ(combo->ItemIndex(), 4);
    Type(*combo, u"\b");
    Type(*combo, u"a");
    EXPECT_EQ(combo->ItemIndex(), 3);   // back to "ba"
    clock.now += 5000;
    // After a long pause 'ä' alone starts a new search and matches Ärger without regard to case.
    Type(*combo, u"ä");
    EXPECT_EQ(combo->Text(), u"Ärger");
    EXPECT_EQ(selects, 7);
    // A key without a match leaves the selection.
    Type(*combo, u"z");
    EXPECT_EQ(combo->ItemIndex(), 5);
}

// With the caret at 2 after "st", typing 'r' gives "str", which starts both Straße and Strand; the
// first such item is taken, the typed "str" keeps its case and the rest, "aße", is selected from
// position 3 so further typing replaces it.
TEST(UniComboBox, EditableStyleCompletesTheTypedText) {
    Shown shown;
    auto* combo = shown.Add<TUniComboBox>(10, 10);
    for (const char16_t* item : {u"Straße", u"Strand", u"Stadt"}) combo->Items().Add(item);
    combo->SetText(u"st");
    combo->SetSelStart(2);
    Type(*combo, u"r");
    EXPECT_EQ(combo->Text(), u"straße");
    EXPECT_EQ(combo->SelStart(), 3);
    EXPECT_EQ(combo->SelText(), u"aße");

    // FindUniquePrefix gives -1 when more than one item starts with the prefix ("str" fits two)
    // and that item's index when only one does. FindPrefix searches from the item after the start
    // index: from 0 it finds Strand (1), from 2 it wraps round to Straße (0).
    EXPECT_EQ(combo->FindUniquePrefix(u"str"), -1);
    EXPECT_EQ(combo->FindUniquePrefix(u"straß"), 0);
    EXPECT_EQ(combo->FindUniquePrefix(u"sta"), 2);
    EXPECT_EQ(combo->FindPrefix(u"st", 0), 1);
    EXPECT_EQ(combo->FindPrefix(u"st", 2), 0);   // wraps
}

// Items, their objects, the index and the text are all kept through a style change and
// RecreateWnd.
TEST(UniComboBox, ItemsIndexAndTextSurviveWindowRecreation) {
    Shown shown;
    auto* combo = shown.Add<TUniComboBox>(10, 10);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    TObject marker;
    combo->AddItem(u"日本語", nullptr);
    combo->AddItem(u"Ελληνικά", &marker);
    combo->SetItemIndex(1);
    combo->SetStyle(TComboBoxStyle::csDropDown);
    combo->RecreateWnd();
    ASSERT_EQ(combo->Items().Count(), 2);
    EXPECT_EQ(combo->Items()[0], u"日本語");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), u"Ελληνικά");
    // IndexOf matches the upper-case Greek form with its accent, so the comparison ignores case
    // beyond ASCII.
    EXPECT_EQ(combo->Items().IndexOf(u"ΕΛΛΗΝΙΚΆ"), 1);

    TUniComboBox other(&shown.form);
    // CopySelection copies only the selected item, together with its object, into the other box.
    combo->CopySelection(&other);
    ASSERT_EQ(other.Items().Count(), 1);
    EXPECT_EQ(other.Items()[0], u"Ελληνικά");
    EXPECT_EQ(other.Items().Objects(0), &marker);
    // Clearing the items leaves the editable box's text as it was.
    combo->Items().Clear();
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(combo->Text(), u"Ελληνικά");
}

// A hint splits at '|': the part before is the short hint the application shows, the part after is
// the long hint.
TEST(UniHints, ShortLongParentShortCutAndReplacedTexts) {
    Shown shown;
    Application().SetShowHint(true);
    auto* edit = shown.Add<TUniEdit>(10, 10);
    edit->SetShowHint(true);
    edit->SetHint(u"Öffnen|Öffnet eine Datei");
    EXPECT_EQ(Application().HintFor(edit), u"Öffnen");
    EXPECT_EQ(WideLongHint(edit->Hint()), u"Öffnet eine Datei");

    // The button has no hint of its own, so the application shows the short part of its parent
    // form's hint.
    auto* inner = shown.Add<TUniButton>(10, 40);
    inner->SetShowHint(true);
    shown.form.SetHint(u"Форма|Длинная");
    EXPECT_EQ(Application().HintFor(inner), u"Форма");

    // The record the application builds is prepared for the set's window, which shows the
    // hint with the action's shortcut text.
    TUniAction action(&shown.form);
    action.SetShortCut(TShortCut(scCtrl | 'O'));
    action.SetHint(u"Öffnen|Öffnet eine Datei");
    edit->SetAction(&action);
    // With hint shortcuts on, the shortcut text of the edit's action is appended in brackets to
    // the short hint.
    Application().SetHintShortCuts(true);
    THintInfo info;
    ASSERT_TRUE(Application().GetHintInfo(edit, info));
    EXPECT_TRUE(IsWideHintData(&info));
    EXPECT_EQ(info.HintWindowClass, TUniCustomHintWindow::StaticClass());
    EXPECT_EQ(WideHintText(&info), u"Öffnen (Ctrl+O)");
    auto window = info.HintWindowClass->Create();
    TRect rect = window->CalcHintRect(1000, info.HintStr, info.HintData);
    // The set's window sizes the text as a plain hint window would, and ActivateHintData then
    // makes it 4 taller than the computed rect.
    EXPECT_EQ(rect, THintWindow().CalcHintRect(1000, u"Öffnen (Ctrl+O)", nullptr));
    window->ActivateHintData(Bounds(5, 5, rect.Width(), rect.Height()), info.HintStr, info.HintData);
    EXPECT_EQ(window->Caption(), u"Öffnen (Ctrl+O)");
    EXPECT_EQ(window->Height(), rect.Height() + 4);
    window->ReleaseHandle();

    // An application handler replaced the text: that text is shown.
    info.HintStr = u"Anders";
    EXPECT_EQ(WideHintText(&info), u"Anders");
    // A foreign window class is left alone.
    static const THintWindowClass foreignClass{"TMyHintWindow", nullptr, nullptr};
    // A record naming a window class other than the set's is not marked as wide by
    // PrepareWideHint.
    THintInfo foreign;
    foreign.HintControl = edit;
    foreign.HintWindowClass = &foreignClass;
    PrepareWideHint(foreign);
    EXPECT_FALSE(IsWideHintData(&foreign));
    // The application setting outlives this test, so it is switched off again, and the edit drops
    // the action before the action is destroyed at the end of the block, ahead of the form that
    // owns the edit.
    Application().SetHintShortCuts(false);
    edit->SetAction(nullptr);
}

// A form linked to an action takes both its caption and its full hint through a
// TUniWinControlActionLink, and follows later caption changes while linked.
TEST(UniForms, FormsTakeTheActionsTextsThroughTheirLink) {
    TUniForm form;
    TUniAction action(&form);
    action.SetCaption(u"Fenêtre — 窗口");
    action.SetHint(u"Titel|Langer Hinweis");
    form.SetAction(&action);
    EXPECT_EQ(form.ActionLink()->ClassName(), "TUniWinControlActionLink");
    EXPECT_EQ(form.Caption(), u"Fenêtre — 窗口");
    EXPECT_EQ(form.Hint(), u"Titel|Langer Hinweis");
    EXPECT_FALSE(CaptionIsStored(&form));
    action.SetCaption(u"Neu");
    EXPECT_EQ(form.Caption(), u"Neu");
    form.SetAction(nullptr);

    // A title set through UniApplication reads back unchanged from Application as well.
    UniApplication().SetTitle(u"Flickwright — 标题");
    EXPECT_EQ(Application().Title(), u"Flickwright — 标题");
    EXPECT_EQ(UniApplication().Title(), u"Flickwright — 标题");
}

// In list style with AutoDropDown, a typed key opens the list and Tab closes it.
TEST(UniComboBox, AutoDropDownOpensOnTypingAndTabOrAnExactItemClosesIt) {
    Shown shown;
    Clock clock;
    auto* combo = shown.Add<TUniComboBox>(10, 10);
    combo->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* item : {u"Ab", u"Abc"}) combo->Items().Add(item);
    combo->SetAutoDropDown(true);
    Type(*combo, u"a");
    EXPECT_TRUE(combo->DroppedDown());
    Type(*combo, u"\t");
    EXPECT_FALSE(combo->DroppedDown());

    // Editable: typing the whole of an item closes the list when AutoCloseUp is on.
    combo->SetStyle(TComboBoxStyle::csDropDown);
    combo->SetAutoCloseUp(true);
    combo->SetText(u"");
    // Typing 'a' into empty text completes it to the first item, Ab, keeping the typed lower case,
    // and opens the list.
    Type(*combo, u"a");
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), u"ab");
    // Selecting the completed 'b' and typing 'b' over it makes the text a whole item, so the list
    // closes.
    combo->SetSelStart(1);
    combo->SetSelLength(1);
    Type(*combo, u"b");
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), u"ab");
}
