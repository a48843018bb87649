// Menus: hot keys, radio groups, shortcuts, actions, owner draw and pop-ups.
#include <gtest/gtest.h>

#include <map>

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

#include "FormsTestSupport.h"
#include "forms/ImgList.h"
#include "forms/Menus.h"
#include "forms/QtBackend.h"

namespace {

// Each row gives a caption, its text with the hot-key marks removed, and its hot key (0 for none).
// In "&&Not &this", the "&&" becomes a literal "&" and "&t" marks 't'. A trailing "&" has no
// letter after it, so it marks nothing.
TEST(HotKeys, CaptionsWithAmpersands) {
    struct Row { const char16_t* caption; const char16_t* stripped; char16_t key; };
    const Row rows[] = {
        {u"&Open", u"Open", u'O'}, {u"Save &As...", u"Save As...", u'A'}, {u"Drag && Drop", u"Drag & Drop", 0},
        {u"&&Not &this", u"&Not this", u't'}, {u"Trailing&", u"Trailing", 0}, {u"", u"", 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StripHotkey(row.caption), row.stripped) << UTF8Encode(row.caption);
        EXPECT_EQ(GetHotkey(row.caption), row.key) << UTF8Encode(row.caption);
    }
    // used carries the letters already taken from one AddHotkey call to the next, so each result
    // depends on the calls before it. "Format" cannot take F after "File", so it gets o.
    // "&Options" keeps the mark it already has.
    WideString used;
    EXPECT_EQ(AddHotkey(u"File", used), u"&File");
    EXPECT_EQ(AddHotkey(u"Format", used), u"F&ormat");
    EXPECT_EQ(AddHotkey(u"&Options", used), u"&Options");
    EXPECT_EQ(AddHotkey(u"Foo", used), u"Foo");   // F and O taken
}

// A menu whose items are owned by one component, as a form owns them.
struct MenuFixture {
    // owner is declared before menu, so it is built first and destroyed last, after the menu it
    // owns.
    TComponent owner;
    TMainMenu menu{&owner};
    TMenuItem* Add(TMenuItem* parent, const char16_t* caption) {
        auto* item = new TMenuItem(&owner);
        item->SetCaption(caption);
        (parent ? parent : menu.Items())->Add(item);
        return item;
    }
};

// small and large share their default group index, so an auto-check click on one unchecks the
// other. other is in group 2 and must stay checked.
TEST(MenuItems, RadioItemsOfAGroupCheckOneAtATime) {
    MenuFixture f;
    TMenuItem* view = f.Add(nullptr, u"&View");
    TMenuItem* small = f.Add(view, u"Small");
    TMenuItem* large = f.Add(view, u"Large");
    TMenuItem* other = f.Add(view, u"Other group");
    for (TMenuItem* item : {small, large, other}) {
        item->SetRadioItem(true);
        item->SetAutoCheck(true);
    }
    other->SetGroupIndex(2);
    other->SetChecked(true);
    small->Click();
    EXPECT_TRUE(small->Checked());
    large->Click();
    EXPECT_TRUE(large->Checked());
    EXPECT_FALSE(small->Checked());
    EXPECT_TRUE(other->Checked());
}

// In the window, the radio items of a group show as a choice of one (the style draws the round
// mark for an exclusive group); a check item stays a check box.
TEST(MenuItems, RadioItemsShowAsAChoiceOfOne) {
    TForm form;
    TMainMenu menu(&form);
    auto* view = new TMenuItem(&form);
    view->SetCaption(u"View");
    // Maps each action's text to whether it is checkable and sits in an exclusive action group.
    // The map is keyed by text, so the three captions must differ and carry no "&".
    std::map<QString, bool> exclusive;
    for (const char16_t* caption : {u"Large", u"Small", u"Status bar"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        // All three items are checked, so only the radio flag separates "Status bar" from the
        // other two.
        item->SetRadioItem(caption != std::u16string(u"Status bar"));
        item->SetChecked(true);
        view->Add(item);
    }
    menu.Items()->Add(view);
    form.SetMenu(&menu);
    form.Show();
    Application().ProcessMessages();
    // Walks every QMenu under the form's widget, because the backend builds the menu bar there
    // once the form is shown and messages are processed.
    for (QMenu* sub : qtbackend::WidgetOf(form)->findChildren<QMenu*>())
        for (QAction* action : sub->actions())
            exclusive[action->text()] = action->isCheckable() && action->actionGroup() && action->actionGroup()->isExclusive();
    EXPECT_EQ(exclusive, (std::map<QString, bool>{{"Large", true}, {"Small", true}, {"Status bar", false}}));
    form.Hide();
}

TEST(MenuItems, FindingByCommandHandleCaptionAndShortcut) {
    MenuFixture f;
    TMenuItem* file = f.Add(nullptr, u"&File");
    TMenuItem* open = f.Add(file, u"&Open...");
    TMenuItem* recent = f.Add(file, u"&Recent");
    TMenuItem* first = f.Add(recent, u"first.swf");
    open->SetShortCut(TShortCut('O' | scCtrl));
    // FindItem finds a nested item by its command, its handle or its shortcut.
    EXPECT_EQ(f.menu.FindItem(first->Command(), TFindItemKind::fkCommand), first);
    EXPECT_EQ(f.menu.FindItem(recent->Handle(), TFindItemKind::fkHandle), recent);
    EXPECT_EQ(f.menu.FindItem(open->ShortCut(), TFindItemKind::fkShortCut), open);
    // Find matches "open..." against "&Open...", ignoring case and the hot-key mark.
    EXPECT_EQ(file->Find(u"open..."), open);
    EXPECT_EQ(first->GetParentMenu(), &f.menu);
    // recent is the second child of file, so its index is 1.
    EXPECT_EQ(recent->MenuIndex(), 1);
    // first still belongs to recent, so adding it to file throws.
    EXPECT_THROW(file->Add(first), EInvalidOperation);   // already in a menu
}

TEST(MenuItems, ShortcutsRunOnlyWhenTheWholePathIsEnabled) {
    MenuFixture f;
    TMenuItem* file = f.Add(nullptr, u"&File");
    TMenuItem* open = f.Add(file, u"&Open");
    open->SetShortCut(TShortCut('O' | scCtrl));
    int opened = 0;
    open->OnClick = [&](TObject*) { ++opened; };
    // IsShortCut runs the matching item's click; that is the one count in opened.
    EXPECT_TRUE(f.menu.IsShortCut(TShortCut('O' | scCtrl)));
    file->SetEnabled(false);
    // Once File is disabled, Ctrl+O no longer runs Open, though Open itself is still enabled.
    // Ctrl+P matches no item.
    EXPECT_FALSE(f.menu.IsShortCut(TShortCut('O' | scCtrl)));
    EXPECT_FALSE(f.menu.IsShortCut(TShortCut('P' | scCtrl)));
    EXPECT_EQ(opened, 1);
}

TEST(MenuItems, FollowTheirActionAndRunIt) {
    MenuFixture f;
    TAction action;
    action.SetCaption(u"&Convert");
    action.SetShortCut(TShortCut(VK_F1 + 8));
    action.SetHint(u"Convert|Converts the list");
    action.SetAutoCheck(true);
    int ran = 0;
    action.OnExecute = [&](TObject*) { ++ran; };
    TMenuItem* item = f.Add(nullptr, u"");
    // Linking the action copies its caption and shortcut over the item's empty caption.
    item->SetAction(&action);
    EXPECT_EQ(item->Caption(), u"&Convert");
    EXPECT_EQ(item->ShortCut(), TShortCut(VK_F1 + 8));
    item->Click();
    EXPECT_EQ(ran, 1);
    // The action's auto-check is the one that counts: checked once, not toggled twice.
    EXPECT_TRUE(action.Checked());
    EXPECT_TRUE(item->Checked());
    // After the click has run, the action no longer names the item that ran it.
    EXPECT_EQ(action.ActionComponent(), nullptr);
    action.SetVisible(false);
    // The item's visibility follows later changes to the action.
    EXPECT_FALSE(item->Visible());
}

TEST(MenuItems, SubItemsWithoutOwnerGoWithTheirParent) {
    auto* parent = new TMenuItem(nullptr);
    auto* child = new TMenuItem(nullptr);
    auto* grandChild = new TMenuItem(nullptr);
    parent->Add(child);
    child->Add(grandChild);
    // With no owner, each item is freed through its parent, so one delete frees all three.
    delete parent;   // ASan: the two below are freed, once
    TComponent owner;
    TMenuItem root(nullptr);
    auto* owned = new TMenuItem(&owner);
    root.Add(owned);
    // Remove only detaches the item. owned is freed later by owner, and root no longer refers to
    // it.
    root.Remove(owned);   // the caller keeps it: its owner frees it
    EXPECT_EQ(owned->Parent(), nullptr);
}

TEST(PopupMenus, TheHookStandsInForTheWindowSystem) {
    TPopupMenu menu;
    auto* copy = new TMenuItem(nullptr);
    copy->SetCaption(u"&Copy");
    menu.Items()->Add(copy);
    int copied = 0;
    copy->OnClick = [&](TObject*) { ++copied; };
    bool popped = false;
    menu.OnPopup = [&](TObject*) { popped = true; };
    std::vector<std::pair<int, int>> shownAt;
    // The hook replaces showing the menu on screen. It records the point and clicks the first
    // item, as a user choosing Copy would.
    TPopupMenu::PopupHook = [&](TPopupMenu& m, int x, int y) {
        shownAt.emplace_back(x, y);
        m.Items()->Items(0)->Click();
    };
    // A right click on a control pops its menu at the screen point.
    TControl control;
    control.SetPopupMenu(&menu);
    control.Perform(WM_RBUTTONUP, 0, MakeLParam(4, 5));
    // PopupHook is static and captures this test's locals by reference. It is cleared before the
    // checks so that no later code calls it after those locals are gone.
    TPopupMenu::PopupHook = nullptr;
    EXPECT_TRUE(popped);
    EXPECT_EQ(copied, 1);
    ASSERT_EQ(shownAt.size(), 1u);
    // The hook receives the same 4,5 that the message packed with MakeLParam.
    EXPECT_EQ(shownAt[0], std::make_pair(4, 5));
    EXPECT_EQ(menu.PopupComponent(), &control);
    control.SetPopupMenu(nullptr);
}

TEST(OwnerDraw, ItemsAreMeasuredWhenTheBarIsBuiltAndAgainWhenItChanges) {
    TForm form;
    TMainMenu menu(&form);
    menu.SetOwnerDraw(true);
    auto* file = new TMenuItem(&form);
    file->SetCaption(u"&File");
    auto* drawn = new TMenuItem(&form);
    drawn->SetCaption(u"Painted");
    int measured = 0;
    // The counter only grows, so the test can compare the totals before and after the bar changes.
    drawn->OnMeasureItem = [&](TObject*, TCanvas&, int& w, int& h) { ++measured; w = 12; h = 6; };
    drawn->OnDrawItem = [&](TObject*, TCanvas& canvas, const TRect& rect, bool) {
        canvas.Brush().SetColor(clRed);
        canvas.FillRect(rect);
    };
    file->Add(drawn);
    menu.Items()->Add(file);
    form.SetMenu(&menu);
    form.HandleNeeded();
    // HandleNeeded builds the bar, which measures the owner-drawn item at least once.
    EXPECT_GT(measured, 0);
    // Adding an item later rebuilds the bar.
    int before = measured;
    auto* more = new TMenuItem(&form);
    more->SetCaption(u"More");
    file->Add(more);
    EXPECT_GT(measured, before);
}

TEST(OwnerDraw, AnOwnerDrawnEntryShowsWhatItsItemDrawsAndRunsItsItem) {
    TForm form;
    TMainMenu menu(&form);
    menu.SetOwnerDraw(true);
    auto* file = new TMenuItem(&form);
    file->SetCaption(u"&File");
    auto* entry = new TMenuItem(&form);
    std::vector<TOwnerDrawState> states;
    // The measured 40x12 becomes the size of the entry's widget.
    entry->OnMeasureItem = [](TObject*, TCanvas&, int& w, int& h) { w = 40; h = 12; };
    entry->OnAdvancedDrawItem = [&](TObject*, TCanvas& canvas, const TRect& rect, TOwnerDrawState state) {
        states.push_back(state);
        canvas.Brush().SetColor((state & odSelected) ? clRed : clBlue);
        canvas.FillRect(rect);
    };
    int clicks = 0;
    entry->OnClick = [&](TObject*) { ++clicks; };
    file->Add(entry);
    menu.Items()->Add(file);
    form.SetMenu(&menu);
    form.Show();
    Application().ProcessMessages();

    // The entry is the one widget action of the File menu.
    QWidgetAction* action = nullptr;
    for (QMenu* sub : qtbackend::WidgetOf(form)->findChildren<QMenu*>())
        for (QAction* a : sub->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a)) action = w;
    ASSERT_NE(action, nullptr);
    QWidget* drawn = action->defaultWidget();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->size(), QSize(40, 12));
    QImage shown = drawn->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(20, 6) & 0xFFFFFF, 0x0000FFu);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back() & odSelected, 0);
    // A left-button release inside the entry's widget runs the item's click exactly once.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(drawn, &release);
    EXPECT_EQ(clicks, 1);
    form.Hide();
}

}  // namespace
