// The list view and tool button of the set.
#include <gtest/gtest.h>

#include "controls/UniComCtrls.h"
#include "controls/UniMenus.h"
#include "controls/UniStdCtrls.h"
#include "controls/UniSystem.h"
#include "forms/Forms.h"

namespace {
// Collects each item's caption in the current item order, so one expectation can check the whole
// order a sort produced.
std::vector<WideString> Captions(TUniListView& view) {
    std::vector<WideString> result;
    for (int i = 0; i < view.Items().Count(); ++i) result.push_back(view.Items()[i]->Caption());
    return result;
}
}  // namespace

// Checks AlphaSort's default order on captions that differ only in case or accent, that an
// OnCompare handler replaces that order, and that captions and sub-item texts outlive RecreateWnd
// after a view style change.
TEST(UniListView, SortsByTheLocaleComparisonWithCaseAndKeepsTextsAcrossRecreation) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* view = new TUniListView(&form);
    view->SetParent(&form);
    view->SetViewStyle(TViewStyle::vsReport);
    view->Columns().Add()->SetCaption(u"Datei");
    view->Columns().Add()->SetCaption(u"Pfad");
    // The captions are added in a scrambled order, so the expected order can only come from the
    // sort and not from insertion.
    for (const char16_t* caption : {u"b", u"Ä", u"B", u"ä", u"a", u"A"}) view->AddItem(caption, nullptr);
    EXPECT_TRUE(view->AlphaSort());
    // The set's comparison: by primary weight, and of two texts equal but for case, lower case
    // first (a plain unit order would put every capital first).
    EXPECT_EQ(Captions(*view), (std::vector<WideString>{u"a", u"A", u"b", u"B", u"ä", u"Ä"}));

    // OnCompare has the last word.
    view->OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& compare) {
        // Negating the three-way comparison reverses plain code-unit order, so the caption with
        // the highest unit comes first: of the six, "ä" has the highest unit.
        compare = -WideString(a->Caption()).compare(b->Caption());
    };
    view->AlphaSort();
    EXPECT_EQ(Captions(*view).front(), u"ä");
    // Clearing the handler keeps the reversed comparison from applying to anything the view does
    // later.
    view->OnCompare = nullptr;

    form.Show();
    view->Items()[0]->SetCaption(u"файл.swf");
    view->Items()[0]->AddSubItem(u"/家/");
    view->SetViewStyle(TViewStyle::vsList);
    view->RecreateWnd();
    EXPECT_EQ(view->Items()[0]->Caption(), u"файл.swf");
    // Column 1 is the item's first sub-item; an item without sub-items gives an empty text there
    // instead of failing, and column 0 is always the caption.
    EXPECT_EQ(TUniListView::DisplayText(*view->Items()[0], 1), u"/家/");
    EXPECT_EQ(TUniListView::DisplayText(*view->Items()[1], 1), u"");
    EXPECT_EQ(TUniListView::DisplayText(*view->Items()[1], 0), view->Items()[1]->Caption());
    form.Hide();
}

// Checks that label edits from EndLabelEdit and from the widget both pass through OnEdited, that
// read-only blocks widget edits, and that CopySelection fills another list view with captions and
// data and a combo box with captions.
TEST(UniListView, EditingAddingAndCopying) {
    TForm form;
    TUniListView view(&form);
    TObject data;
    view.AddItem(u"Ελλάδα", &data);
    view.AddItem(u"日本", nullptr);
    // The handler gets the text by reference and appends "!", so the stored caption is whatever
    // OnEdited leaves in it.
    view.OnEdited = [](TObject*, TListItem*, WideString& text) { text += u"!"; };
    view.EndLabelEdit(view.Items()[1], u"にほん");
    EXPECT_EQ(view.Items()[1]->Caption(), u"にほん!");
    // An edit made in the window goes the same way, unless the list is read-only.
    view.WidgetItemEdited(0, u"Ἑλλάς");
    EXPECT_EQ(view.Items()[0]->Caption(), u"Ἑλλάς!");
    // While read-only, the widget's edit is dropped and the caption keeps its earlier value.
    view.SetReadOnly(true);
    view.WidgetItemEdited(0, u"x");
    EXPECT_EQ(view.Items()[0]->Caption(), u"Ἑλλάς!");
    view.SetReadOnly(false);

    // Multi-select lets both items be selected at once, so the copy takes two rows.
    view.SetMultiSelect(true);
    view.Items()[0]->SetSelected(true);
    view.Items()[1]->SetSelected(true);
    TUniListView other(&form);
    view.CopySelection(&other);
    ASSERT_EQ(other.Items().Count(), 2);
    // The copied item carries the same data pointer, not only the caption.
    EXPECT_EQ(other.Items()[0]->Data(), &data);
    TUniComboBox combo(&form);
    view.CopySelection(&combo);
    // The combo box receives the captions only; the second is the text OnEdited produced.
    EXPECT_EQ(combo.Items()[1], u"にほん!");
}

// Copying the selection of an owner-data list reads the selected rows only.
TEST(UniListView, CopyingFromAnOwnerDataListAsksForTheSelectedRowsOnly) {
    TForm form;
    TUniListView view(&form);
    std::vector<int> asked;
    // Each call records the row it was asked to fill, so the test can tell which of the 100000
    // rows were read.
    view.OnData = [&](TObject*, TListItem* item) {
        asked.push_back(item->Index());
        item->SetCaption(item->Index() == 70000 ? u"日本" : u"Ελλάδα");
    };
    view.SetOwnerData(true);
    view.SetMultiSelect(true);
    view.Items().SetCount(100000);
    view.Items()[70000]->SetSelected(true);
    view.Items()[12]->SetSelected(true);
    // Selecting rows may already have asked for data; clearing here counts only the reads made by
    // the copy.
    asked.clear();
    TUniListView other(&form);
    view.CopySelection(&other);
    // Rows are read in ascending index order, even though 70000 was selected before 12.
    EXPECT_EQ(asked, (std::vector<int>{12, 70000}));
    ASSERT_EQ(other.Items().Count(), 2);
    EXPECT_EQ(other.Items()[1]->Caption(), u"日本");
    // An owner-data list does not take single added items: AddItem throws EListError.
    EXPECT_THROW(view.AddItem(u"x", nullptr), EListError);
}

// The tool button takes caption and hint from its menu item unchanged, with the ampersand and the
// bar-separated hint parts kept, and its action link class is the tool-button one.
TEST(UniToolButton, TakesTheMenuItemsTexts) {
    TForm form;
    TUniMenuItem item(&form);
    item.SetCaption(u"&Открыть");
    item.SetHint(u"Открыть|Открывает файл");
    TUniToolButton button(&form);
    button.SetMenuItem(&item);
    EXPECT_EQ(button.Caption(), u"&Открыть");
    EXPECT_EQ(button.Hint(), u"Открыть|Открывает файл");
    TUniAction action(&form);
    EXPECT_EQ(WideActionLinkClass(&button)->ClassName(), "TUniToolButtonActionLink");
}
