// Up-down arrows, track bars, the report list view and tool bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <set>

#include "FormsTestSupport.h"
#include "forms/ComCtrls.h"
#include "forms/ComCtrlsPages.h"
#include "forms/ExtCtrls.h"
#include "forms/Menus.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"

namespace {

using formstest::PixelRGB;
using formstest::RGBOf;

// Makes Images hold one red square of 8 x 8 pixels.
void AddRedSquare(TImageList& Images) {
    // The list's image size is set before Add, so the 8 x 8 picture is taken as exactly one image.
    Images.SetSize(8, 8);
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(8, 8);
    picture.Canvas().Brush().SetColor(clRed);
    picture.Canvas().FillRect(Rect(0, 0, 8, 8));
    Images.Add(picture, nullptr);
}

TEST(UpDown, StepsClampOrWrapAndShowInTheAssociate) {
    TUpDown updown;
    TEdit edit;
    updown.SetMin(0);
    updown.SetMax(2000);
    updown.SetIncrement(600);
    updown.SetAssociate(&edit);
    // With thousands shown, the associate gets "1,500".
    updown.SetPosition(1500);
    EXPECT_EQ(edit.Text(), u"1,500");
    std::vector<TUDBtnType> clicks;
    updown.OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };
    // Next from 1500 would give 2100. Without wrap it is clamped to Max, 2000.
    updown.Step(TUDBtnType::btNext);
    EXPECT_EQ(updown.Position(), 2000);
    updown.SetWrap(true);
    // With wrap, stepping past Max goes to Min, 0, rather than carrying the overshoot. Stepping
    // back below Min goes to Max.
    updown.Step(TUDBtnType::btNext);
    EXPECT_EQ(updown.Position(), 0);
    updown.Step(TUDBtnType::btPrev);
    EXPECT_EQ(updown.Position(), 2000);
    updown.OnChanging = [](TObject*, bool& allow) { allow = false; };
    updown.Step(TUDBtnType::btPrev);
    EXPECT_EQ(updown.Position(), 2000);
    // There are four clicks, because OnClick also fired for the step that OnChanging refused.
    EXPECT_EQ(clicks.size(), 4u);
    updown.SetThousands(false);
    // Turning thousands off shows the current position again, without the separator.
    EXPECT_EQ(edit.Text(), u"2000");
    // The locals are destroyed in reverse order, so edit goes before updown. The link is dropped
    // here first.
    updown.SetAssociate(nullptr);
}

// Sends a key press and then a release straight to the widget with sendEvent, so both are handled
// before Type returns.
void Type(QWidget* widget, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

// What the user types or pastes into the associate is the position the program reads and the
// arrows step from; leaving the edit shows the position the text gave.
TEST(UpDown, TypedAndPastedTextIsThePosition) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    other->SetTop(40);
    auto* updown = new TUpDown(&form);
    updown->SetParent(&form);
    updown->SetMin(1);
    updown->SetMax(5000);
    updown->SetAssociate(edit);
    // The form owns the three controls, and they are shown only once the form is shown.
    updown->SetPosition(1000);
    form.Show();
    auto* line = qobject_cast<QLineEdit*>(qtbackend::WidgetOf(*edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("1,000"));

    // Select all so that the typed digits replace "1,000". The text becomes "4" and then "48", and
    // the position follows each key.
    line->selectAll();
    Type(line, Qt::Key_4, QStringLiteral("4"));
    Type(line, Qt::Key_8, QStringLiteral("8"));
    EXPECT_EQ(updown->Position(), 48);
    updown->Step(TUDBtnType::btPrev);
    EXPECT_EQ(line->text(), QStringLiteral("47"));

    // The period is read as a group separator here, so "2.500" becomes 2500, as the table rows
    // about three-digit groups below also require.
    QApplication::clipboard()->setText(QStringLiteral("2.500"));
    line->selectAll();
    Type(line, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(updown->Position(), 2500);
    updown->Step(TUDBtnType::btNext);
    EXPECT_EQ(edit->Text(), u"2,501");

    struct Row { const char16_t* typed; int position; const char16_t* shownAfterExit; };
    const Row rows[] = {
        {u" 12 ", 12, u"12"},          // blanks around the number
        {u"9000", 5000, u"5,000"},     // above Max: clamped
        {u"0", 1, u"1"},               // below Min: clamped
        {u"-3", 1, u"1"},
        {u"abc", 1, u"1"},             // no number: the position stays
        {u"", 1, u"1"},
        {u"7x", 1, u"1"},
        {u"24", 24, u"24"},
        {u"12.5", 24, u"24"},          // a decimal fraction is no whole number: not 125
        {u"29.97", 24, u"24"},
        {u"1.0000", 24, u"24"},        // groups after a separator hold three digits
        {u"1234,567", 24, u"24"},
        {u"3 000", 3000, u"3,000"},
        {u"-1.500", 1, u"1"},
    };
    // For each row, the edit becomes the active control before the text is set, and the position
    // is read at once. Activating the other edit then makes the associate leave and reshow the
    // clamped or kept position.
    for (const Row& row : rows) {
        form.SetActiveControl(edit);
        edit->SetText(row.typed);
        EXPECT_EQ(updown->Position(), row.position) << UTF8Encode(row.typed);
        form.SetActiveControl(other);
        EXPECT_EQ(edit->Text(), row.shownAfterExit) << UTF8Encode(row.typed);
    }
    form.Hide();
}

TEST(UpDown, HoldingAnArrowRepeats) {
    // The virtual clock drives the repeat timer, so each Advance followed by ProcessMessages fires
    // exactly the timers that are due.
    formstest::VirtualClock clock;
    TUpDown updown;
    updown.SetBounds(0, 0, 16, 24);
    // A press steps once at once, from the default 0 to 1. The first repeat comes only after 400
    // ms (399 gives nothing, 400 gives 2), and then one comes every 100 ms.
    updown.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(8, 3));   // the upper (next) half
    EXPECT_EQ(updown.Position(), 1);
    clock.Advance(399);
    Application().ProcessMessages();
    EXPECT_EQ(updown.Position(), 1);
    clock.Advance(1);
    Application().ProcessMessages();
    EXPECT_EQ(updown.Position(), 2);
    clock.Advance(100);
    Application().ProcessMessages();
    EXPECT_EQ(updown.Position(), 3);
    // Releasing the button stops the repeat, so a further second changes nothing.
    updown.Perform(WM_LBUTTONUP, 0, MakeLParam(8, 3));
    clock.Advance(1000);
    Application().ProcessMessages();
    EXPECT_EQ(updown.Position(), 3);
    // Row 20 of 24 is in the lower (previous) half, so one click steps from 3 down to 2.
    updown.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(8, 20));
    updown.Perform(WM_LBUTTONUP, 0, MakeLParam(8, 20));
    EXPECT_EQ(updown.Position(), 2);
}

TEST(TrackBars, ThumbAndChannelFollowThePosition) {
    TTrackBar bar;
    bar.SetBounds(0, 0, 150, 45);
    bar.SetMax(10);
    // For a bar 150 wide the channel runs from x 8 to 142, in rows 12 to 16.
    TRect channel = bar.ChannelRect();
    EXPECT_EQ(channel, Rect(8, 12, 142, 16));
    bar.SetPosition(0);
    // The thumb is 11 pixels wide. At position 0 it spans 3 to 14, around the channel's left end
    // at 8. At position 10 it spans 136 to 147, around the right end at 142.
    EXPECT_EQ(bar.ThumbRect(), Rect(3, 4, 14, 24));
    bar.SetPosition(10);
    EXPECT_EQ(bar.ThumbRect(), Rect(136, 4, 147, 24));
    // Every position maps to a point of the channel that maps back to it.
    for (int p = 0; p <= 10; ++p) {
        bar.SetPosition(p);
        TRect thumb = bar.ThumbRect();
        // The thumb's integer centre, at y 14 inside the channel rows, must map back to the same
        // position for all 11 values.
        EXPECT_EQ(bar.PositionAt((thumb.Left + thumb.Right) / 2, 14), p);
    }
    // Above Max the position is clamped to 10.
    bar.SetPosition(15);
    EXPECT_EQ(bar.Position(), 10);
}

TEST(TrackBars, MouseAndKeysMoveTheThumb) {
    TTrackBar bar;
    bar.SetBounds(0, 0, 150, 45);
    bar.SetMax(20);
    bar.SetPageSize(5);
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    // The thumb starts at position 0 near the left, so x 140 lies to its right and moves it by one
    // page, from 0 to 5.
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(140, 14));   // beside the thumb: a page
    bar.Perform(WM_LBUTTONUP, 0, MakeLParam(140, 14));
    EXPECT_EQ(bar.Position(), 5);
    TRect thumb = bar.ThumbRect();
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(thumb.Left + 2, 10));   // drag the thumb
    // x 75 is the middle of the 8..142 channel, so the drag lands on 10 of 20.
    bar.Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(75, 10));
    bar.Perform(WM_LBUTTONUP, 0, MakeLParam(75, 10));
    EXPECT_EQ(bar.Position(), 10);
    bar.Perform(WM_KEYDOWN, VK_END);
    EXPECT_EQ(bar.Position(), 20);
    bar.Perform(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(bar.Position(), 19);
    // There are four OnChange calls, one for each of the page, the drag, End and Left. This shows
    // the drag to 10 counted once.
    EXPECT_EQ(changes, 4);
}

TEST(TrackBars, PaintsTheThumbWhereItsRectSays) {
    TTrackBar bar;
    bar.SetBounds(0, 0, 100, 40);
    bar.SetPosition(5);
    TBitmap shot;
    formstest::Snapshot(bar, shot);
    TRect thumb = bar.ThumbRect();
    // The thumb is drawn raised: a highlight at its top-left pixel and the frame colour at its
    // bottom-right one.
    EXPECT_EQ(PixelRGB(shot.Canvas(), thumb.Left, thumb.Top), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelRGB(shot.Canvas(), thumb.Right - 1, thumb.Bottom - 1), RGBOf(clWindowFrame));
    EXPECT_EQ(PixelRGB(shot.Canvas(), 20, 14), RGBOf(clWindow));   // inside the channel
}

// Up-down arrows, a track bar and page tabs in a panel of a disabled window look disabled (grey
// arrows, a checkered thumb, grey tab captions) and take no mouse or keys; a held arrow comes up.
// Enabled again they look and work as before.
TEST(CommonControlsInADisabledWindow, LookAndActDisabledUntilItIsEnabledAgain) {
    formstest::VirtualClock clock;
    TForm form;
    form.SetBounds(0, 0, 400, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 400, 200);
    auto* updown = new TUpDown(&form);
    updown->SetParent(panel);
    updown->SetBounds(0, 0, 16, 24);
    auto* track = new TTrackBar(&form);
    track->SetParent(panel);
    track->SetBounds(20, 0, 100, 40);
    track->SetPosition(5);
    auto* pages = new TPageControl(&form);
    pages->SetParent(panel);
    pages->SetBounds(130, 0, 250, 150);
    // Both sheets have the same caption, so the tab row looks the same whichever sheet is active.
    TTabSheet* tabs[2];
    for (TTabSheet*& tab : tabs) {
        tab = new TTabSheet(&form);
        tab->SetPageControl(pages);
        tab->SetCaption(u"Output");
    }
    form.Show();
    const TRect secondTab = pages->TabRect(tabs[1]);
    // Tries each control once: an arrow click and an Up key on the up-down, a click beside the
    // thumb on the track bar, and a click on the second tab.
    const auto use = [&] {
        updown->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(8, 3));
        updown->Perform(WM_LBUTTONUP, 0, MakeLParam(8, 3));
        updown->Perform(WM_KEYDOWN, VK_UP);
        track->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(90, 14));
        track->Perform(WM_LBUTTONUP, 0, MakeLParam(90, 14));
        pages->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(secondTab.Left + 3, secondTab.Top + 5));
        pages->Perform(WM_LBUTTONUP, 0, MakeLParam(secondTab.Left + 3, secondTab.Top + 5));
    };
    // Tells whether any pixel of area in shot passes test. The pixels are read as 0xRRGGBB values.
    const auto shows = [](TBitmap& shot, const TRect& area, auto test) {
        for (int y = area.Top; y < area.Bottom; ++y)
            for (int x = area.Left; x < area.Right; ++x)
                if (test(PixelRGB(shot.Canvas(), x, y))) return true;
        return false;
    };
    // Dark means every channel is below 0x60, which matches black caption text but not grey.
    const auto dark = [](uint32_t c) { return std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF}) < 0x60; };
    // Makes a test that matches one exact colour.
    const auto is = [](TColor colour) { return [rgb = RGBOf(colour)](uint32_t c) { return c == rgb; }; };
    struct Shots {
        TBitmap updown, track, pages;
    };
    const auto shoot = [&](Shots& shots) {
        formstest::Snapshot(*updown, shots.updown);
        formstest::Snapshot(*track, shots.track);
        formstest::Snapshot(*pages, shots.pages);
    };
    Shots before, off, after;
    shoot(before);
    const TRect thumb = track->ThumbRect();
    const TRect inThumb = Rect(thumb.Left + 2, thumb.Top + 2, thumb.Right - 2, thumb.Bottom - 2);
    const TRect tabRow = Rect(0, 0, pages->Width(), secondTab.Bottom);
    // These checks show the enabled look: arrows in button text colour, no highlight inside the
    // thumb, and dark tab captions.
    ASSERT_TRUE(shows(before.updown, updown->ClientRect(), is(clBtnText)));
    ASSERT_FALSE(shows(before.track, inThumb, is(clBtnHighlight)));
    ASSERT_TRUE(shows(before.pages, tabRow, dark));

    // A held arrow comes up when the window is disabled, and repeats no more.
    updown->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(8, 3));
    // The press steps at once from 0 to 1, and the button is held while the form is disabled.
    ASSERT_EQ(updown->Position(), 1);
    form.SetEnabled(false);
    // A second would hold about ten repeats, yet the position stays at 1.
    clock.Advance(1000);
    Application().ProcessMessages();
    EXPECT_EQ(updown->Position(), 1);
    shoot(off);
    EXPECT_FALSE(shows(off.updown, updown->ClientRect(), is(clBtnText)));
    EXPECT_TRUE(shows(off.updown, updown->ClientRect(), is(clGrayText)));
    EXPECT_EQ(PixelRGB(off.updown.Canvas(), 0, 0), PixelRGB(before.updown.Canvas(), 0, 0));   // up, not sunken
    // The disabled thumb shows highlight pixels inside its border.
    EXPECT_TRUE(shows(off.track, inThumb, is(clBtnHighlight)));
    EXPECT_FALSE(shows(off.pages, tabRow, dark));
    // Every input tried by use is ignored: the up-down stays at 1, the track bar at 5 and the
    // pages on the first tab.
    use();
    EXPECT_EQ(updown->Position(), 1);
    EXPECT_EQ(track->Position(), 5);
    EXPECT_EQ(pages->ActivePage(), tabs[0]);

    form.SetEnabled(true);
    // Releasing the held arrow and setting the position back to 0 restores the state of the before
    // shots. use then counts from zero: its click and its Up key give 2.
    updown->Perform(WM_LBUTTONUP, 0, MakeLParam(8, 3));
    updown->SetPosition(0);
    shoot(after);
    // Compares two shots pixel by pixel over the first one's size.
    const auto same = [](TBitmap& one, TBitmap& other) {
        for (int y = 0; y < one.Height(); ++y)
            for (int x = 0; x < one.Width(); ++x)
                if (PixelRGB(one.Canvas(), x, y) != PixelRGB(other.Canvas(), x, y)) return false;
        return true;
    };
    EXPECT_TRUE(same(before.updown, after.updown));
    EXPECT_TRUE(same(before.track, after.track));
    EXPECT_TRUE(same(before.pages, after.pages));
    use();
    EXPECT_EQ(updown->Position(), 2);
    // The click at x 90 lies beside the thumb at 5, so a page step moves it.
    EXPECT_NE(track->Position(), 5);
    EXPECT_EQ(pages->ActivePage(), tabs[1]);
    form.Hide();
}

// A shown list view with two columns and three rows.
struct ListFixture {
    TForm form;
    // The form owns the list, so the list goes with the form.
    TListView* list = new TListView(&form);
    ListFixture() {
        list->SetParent(&form);
        list->SetViewStyle(TViewStyle::vsReport);
        list->Columns().Add()->SetCaption(u"File");
        list->Columns().Add()->SetCaption(u"Size");
        // The rows are b.gif, A.png and c.jpg in that order, each with its size as sub-item 1.
        for (auto [name, size] : {std::pair{u"b.gif", u"20"}, {u"A.png", u"10"}, {u"c.jpg", u"30"}}) {
            TListItem* item = list->Items().Add();
            item->SetCaption(name);
            item->AddSubItem(size);
        }
        form.Show();
    }
    ~ListFixture() { form.Hide(); }
    QTreeWidget* Tree() { return qobject_cast<QTreeWidget*>(qtbackend::WidgetOf(*list)); }
};

TEST(ListViews, RowsAndColumnsShowInTheWidget) {
    ListFixture f;
    QTreeWidget* tree = f.Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Size"));
    EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("30"));
    // AlphaSort reorders both the items and the widget's rows, so index 0 agrees in both.
    f.list->AlphaSort();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("A.png"));
    EXPECT_EQ(f.list->Items()[0]->Caption(), u"A.png");
    f.list->Items().Delete(0);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
}

// An empty list that Tab reaches frames itself in the highlight colour (it has no row to mark);
// the frame goes when the focus leaves.
TEST(ListViews, AnEmptyListReachedByTabShowsItHasTheFocus) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 26);
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetBounds(10, 50, 200, 100);
    list->SetViewStyle(TViewStyle::vsReport);
    list->Columns().Add()->SetCaption(u"File");
    form.Show();
    button->SetFocus();
    Application().ProcessMessages();
    QWidget* widget = qtbackend::WidgetOf(*list);
    // The list is grabbed while the button holds the focus, as the reference for the unfocused
    // look.
    const QImage unfocused = widget->grab().toImage();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // The Tab key goes to the button's widget, and focus moves on from there to the list.
    QCoreApplication::sendEvent(qtbackend::WidgetOf(*button), &tab);
    Application().ProcessMessages();
    ASSERT_TRUE(widget->hasFocus());
    const QImage focused = widget->grab().toImage();
    const QRgb highlight = widget->palette().color(QPalette::Highlight).rgb();
    // The top, left and right edges are checked at their midpoints. Alpha is masked off, and only
    // the colour channels must equal the palette's highlight.
    for (const QPoint& edge : {QPoint(widget->width() / 2, 0), QPoint(0, widget->height() / 2),
                               QPoint(widget->width() - 1, widget->height() / 2)})
        EXPECT_EQ(focused.pixel(edge) & 0xFFFFFF, highlight & 0xFFFFFF) << edge.x() << "," << edge.y();
    button->SetFocus();
    Application().ProcessMessages();
    // Once the focus leaves, the grab must be identical to the earlier one, so no frame is left
    // behind.
    EXPECT_EQ(widget->grab().toImage(), unfocused);
    form.Hide();
}

// A caption edited in the widget becomes the item's; a read-only list offers no editing.
TEST(ListViews, CaptionsEditedInPlaceReachTheItems) {
    ListFixture f;
    QTreeWidget* tree = f.Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->topLevelItem(1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(tree->editTriggers() & QAbstractItemView::EditKeyPressed);
    tree->topLevelItem(1)->setText(0, QStringLiteral("renamed.png"));   // what the editor commits
    // Lets any queued handling of the widget change run before the item is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.list->Items()[1]->Caption(), u"renamed.png");
    EXPECT_EQ(f.Tree()->topLevelItem(1)->text(0), QStringLiteral("renamed.png"));

    // The list becomes read-only before a caption change rebuilds the rows, so the new rows get no
    // editable flag and the view gets no edit triggers.
    f.list->SetReadOnly(true);
    f.list->Items()[0]->SetCaption(u"b2.gif");   // the rows are built again
    EXPECT_FALSE(f.Tree()->topLevelItem(0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(f.Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Calls the path the widget uses to hand back an edit directly. The read-only list keeps the
    // old caption.
    f.list->WidgetItemEdited(0, u"refused");
    EXPECT_EQ(f.list->Items()[0]->Caption(), u"b2.gif");
}

TEST(ListViews, SelectionFromTheUserAndFromTheProgram) {
    ListFixture f;
    std::vector<std::pair<int, bool>> events;
    f.list->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { events.emplace_back(item->Index(), selected); };
    QTreeWidget* tree = f.Tree();
    // Selecting in the widget is seen by the list: Selected and SelCount follow, and OnSelectItem
    // reports (1, true).
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(f.list->Selected(), f.list->Items()[1]);
    EXPECT_EQ(f.list->SelCount(), 1);
    // Single selection: selecting another drops the first.
    f.list->Items()[2]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_TRUE(tree->topLevelItem(2)->isSelected());
    EXPECT_FALSE(tree->topLevelItem(1)->isSelected());
    // Selecting row 2 from the program reports the drop of row 1 before the selection of row 2.
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {2, true}}));

    f.list->SetMultiSelect(true);
    f.list->Items()[0]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 2);
    // With items 0 and 2 both selected, Selected gives item 0.
    EXPECT_EQ(f.list->Selected(), f.list->Items()[0]);
    f.list->SetMultiSelect(false);
    EXPECT_EQ(f.list->SelCount(), 1);
    // The arguments after the text are partial, inclusive and wrap. A partial match from index 0,
    // inclusive, finds "c.jpg" at 2 for "C.", so case is ignored.
    EXPECT_EQ(f.list->FindCaption(0, u"C.", true, true, false), f.list->Items()[2]);
    // Starting at 1 but not inclusive, the search begins at 2 and does not wrap, so "b.gif" at 0
    // is not reached.
    EXPECT_EQ(f.list->FindCaption(1, u"b.gif", false, false, false), nullptr);
    // With wrap, the search continues from the top and finds item 0.
    EXPECT_EQ(f.list->FindCaption(1, u"b.gif", false, false, true), f.list->Items()[0]);
}

// An auto-sized last column fills the list, so only the rows ever need a scroll bar: with a few
// rows and with more than fit, in both back ends.
TEST(ListViews, AnAutoSizedColumnFitsWithAndWithoutTheVerticalScrollBar) {
    for (bool ownerData : {false, true}) {
        SCOPED_TRACE(ownerData ? "owner data" : "items");
        TForm form;
        form.SetBounds(0, 0, 400, 300);
        TListView* list = new TListView(&form);
        list->SetParent(&form);
        list->SetBounds(8, 8, 300, 160);
        list->SetViewStyle(TViewStyle::vsReport);
        list->Columns().Add()->SetWidth(180);
        list->Columns().Add()->SetAutoSize(true);
        // In owner-data mode only the count changes, and the rows come from OnData. Otherwise the
        // items are rebuilt, each with the long path as its second column.
        auto fill = [&](int count) {
            if (ownerData) {
                list->Items().SetCount(count);
                return;
            }
            list->Items().Clear();
            for (int i = 0; i < count; ++i) list->Items().Add()->AddSubItem(u"/a/rather/long/folder/name/");
        };
        list->OnData = [](TObject*, TListItem* item) { item->AddSubItem(u"/a/rather/long/folder/name/"); };
        list->SetOwnerData(ownerData);
        form.Show();
        // 60 rows overflow the 160-pixel height and 3 do not. Going back to 2 checks that the
        // vertical bar goes away again.
        for (int rows : {3, 60, 2}) {
            SCOPED_TRACE(rows);
            fill(rows);
            auto* view = qobject_cast<QTreeView*>(qtbackend::WidgetOf(*list));
            ASSERT_NE(view, nullptr);
            view->doItemsLayout();   // as the view does when it is next drawn
            // Lets the scroll bars' visibility settle before it is read.
            QCoreApplication::processEvents();
            EXPECT_EQ(view->verticalScrollBar()->isVisible(), rows == 60);
            EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
            EXPECT_EQ(view->header()->sectionSize(0), 180);
            // The fixed column keeps its 180, and the header's total length equals the viewport
            // width, so the auto-sized column takes the rest, with or without the vertical bar.
            EXPECT_EQ(view->header()->length(), view->viewport()->width());
        }
        form.Hide();
    }
}

// A shown report list in owner-data mode with a million virtual items "row N" / "sub N"; the
// rows that OnData was asked for are recorded.
struct OwnerDataFixture {
    TForm form;
    TListView* list = new TListView(&form);
    // Holds each index OnData was asked to fill.
    std::set<int> asked;
    OwnerDataFixture() {
        list->SetParent(&form);
        list->SetViewStyle(TViewStyle::vsReport);
        list->Columns().Add()->SetCaption(u"File");
        list->Columns().Add()->SetCaption(u"Path");
        // Each fill sets the caption to "row N" and appends one sub-item "sub N", where N is the
        // item's index.
        list->OnData = [this](TObject*, TListItem* item) {
            asked.insert(item->Index());
            item->SetCaption(u"row " + IntToWide(item->Index()));
            item->AddSubItem(u"sub " + IntToWide(item->Index()));
        };
        list->SetOwnerData(true);
        list->Items().SetCount(1000000);
        form.Show();
    }
    ~OwnerDataFixture() { form.Hide(); }
    QTreeView* View() { return qobject_cast<QTreeView*>(qtbackend::WidgetOf(*list)); }
    // Builds a WideString from the decimal digits, one character per char.
    static WideString IntToWide(int value) {
        std::string text = std::to_string(value);
        return WideString(text.begin(), text.end());
    }
};

TEST(OwnerDataListViews, AMillionRowsShowWhileOnlyDrawnRowsAreAskedFor) {
    OwnerDataFixture f;
    QTreeView* view = f.View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(f.list->Items().Count(), 1000000);
    // The Qt model reports all million rows without any of them being filled.
    EXPECT_EQ(view->model()->rowCount(), 1000000);
    view->grab();   // draws the visible rows
    ASSERT_FALSE(f.asked.empty());
    EXPECT_LT(*f.asked.rbegin(), 100);   // the rows that fit in 150 pixels, not the million
    // Column 1 of the model is the first sub-item.
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), QStringLiteral("sub 2"));

    // Reading an item far down fills it for that index alone; the sub-items do not pile up.
    f.asked.clear();
    TListItem* item = f.list->Items()[999999];
    EXPECT_EQ(item->Caption(), u"row 999999");
    EXPECT_EQ(item->SubItems(), std::vector<WideString>{u"sub 999999"});
    EXPECT_EQ(item->Index(), 999999);
    EXPECT_EQ(f.asked, std::set<int>{999999});
    // Item 5 may already have been filled for the draw. Still only one sub-item is held, so each
    // fill starts from an item without sub-items.
    EXPECT_EQ(f.list->Items()[5]->SubItems().size(), 1u);

    // An owner-data list refuses Add, an index equal to Count, and a negative count, each with
    // EListError.
    EXPECT_THROW(f.list->Items().Add(), EListError);
    EXPECT_THROW(f.list->Items()[1000000], EListError);
    EXPECT_THROW(f.list->Items().SetCount(-1), EListError);
    f.list->AlphaSort();   // the owner's order stays
    EXPECT_EQ(f.list->Items()[0]->Caption(), u"row 0");

    // An error raised by OnData while rows are drawn reaches the application, not Qt.
    std::vector<std::string> reported;
    // OnException is cleared again below because the handler holds a reference to reported, a
    // local of this test.
    Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    f.list->OnData = [](TObject*, TListItem*) { throw EListError("no such row"); };
    // The failed fill gives the cell an empty string.
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QString());
    Application().OnException = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"no such row"});
}

TEST(OwnerDataListViews, SelectionAndFocusAreKeptByIndex) {
    OwnerDataFixture f;
    QTreeView* view = f.View();
    std::vector<std::pair<int, bool>> events;
    f.list->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { events.emplace_back(item->Index(), selected); };
    // Selecting an item from the program also makes it the focused item.
    f.list->Items()[500000]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_EQ(f.list->Selected()->Caption(), u"row 500000");
    EXPECT_EQ(f.list->ItemFocused()->Index(), 500000);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(500000, QModelIndex()));
    // The user picks another row: single selection drops the first.
    view->selectionModel()->select(view->model()->index(7, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(f.list->Selected()->Index(), 7);
    EXPECT_TRUE(f.list->Items()[7]->Selected());
    EXPECT_FALSE(f.list->Items()[500000]->Selected());
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{500000, true}, {500000, false}, {7, true}}));

    f.list->SetMultiSelect(true);
    f.list->Items()[999999]->SetSelected(true);
    EXPECT_EQ(f.list->SelCount(), 2);
    EXPECT_TRUE(f.View()->selectionModel()->isRowSelected(999999, QModelIndex()));
    // Setting Selected on the list replaces every selected item with the one given.
    f.list->SetSelected(f.list->Items()[3]);
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_EQ(f.list->Selected()->Index(), 3);
    // Deleting an item moves the selection after it up; shrinking the count drops what is beyond.
    f.list->Items()[10]->SetSelected(true);
    f.list->Items().Delete(5);
    EXPECT_TRUE(f.list->Items()[9]->Selected());
    EXPECT_EQ(f.list->Items().Count(), 999999);
    // Cutting the count to 4 drops the selection at 9, so only item 3 is left.
    f.list->Items().SetCount(4);
    EXPECT_EQ(f.list->SelCount(), 1);
    EXPECT_EQ(f.View()->model()->rowCount(), 4);
}

TEST(OwnerDataListViews, FindAsksTheOwner) {
    OwnerDataFixture f;
    // This row exists, yet without OnDataFind the search finds nothing.
    EXPECT_EQ(f.list->FindCaption(0, u"row 42", false, true, false), nullptr);   // no handler: nothing found
    struct Call {
        TItemFind find;
        WideString text;
        int start;
        bool wrap;
    };
    std::vector<Call> calls;
    // The handler sees index preset to -1. It answers 42 for "row 42", 1000000 for "beyond" and -1
    // otherwise.
    f.list->OnDataFind = [&](TObject*, TItemFind find, const WideString& text, int start, bool wrap, int& index) {
        EXPECT_EQ(index, -1);
        calls.push_back({find, text, start, wrap});
        index = text == u"row 42" ? 42 : (text == u"beyond" ? 1000000 : -1);
    };
    TListItem* found = f.list->FindCaption(10, u"row 42", false, true, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Index(), 42);
    // The found item is filled through OnData, so its caption is read from the owner.
    EXPECT_EQ(found->Caption(), u"row 42");
    EXPECT_EQ(f.list->FindCaption(10, u"ro", true, false, false), nullptr);
    // 1000000 is one past the last index, 999999, so the answer gives nullptr.
    EXPECT_EQ(f.list->FindCaption(0, u"beyond", false, true, false), nullptr);   // an answer out of range
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].find, TItemFind::ifExactString);
    EXPECT_EQ(calls[0].start, 10);
    EXPECT_TRUE(calls[0].wrap);
    EXPECT_EQ(calls[1].find, TItemFind::ifPartialString);
    EXPECT_EQ(calls[1].start, 11);   // not inclusive: the search starts after the item
    EXPECT_FALSE(calls[1].wrap);
}

TEST(OwnerDataListViews, SwitchingTheModeClearsTheHeldItems) {
    ListFixture f;
    f.list->Items()[1]->SetSelected(true);
    // Switching to owner data drops the held items together with the selection and the focused
    // item.
    f.list->SetOwnerData(true);
    EXPECT_EQ(f.list->Items().Count(), 0);
    EXPECT_EQ(f.list->Selected(), nullptr);
    EXPECT_EQ(f.list->ItemFocused(), nullptr);
    QTreeView* view = qobject_cast<QTreeView*>(qtbackend::WidgetOf(*f.list));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(qobject_cast<QTreeWidget*>(view), nullptr);   // the virtual rows' own view
    f.list->Items().SetCount(3);
    f.list->Items()[2]->SetSelected(true);
    // Switching back drops the virtual count and its selection as well.
    f.list->SetOwnerData(false);
    EXPECT_EQ(f.list->Items().Count(), 0);
    EXPECT_EQ(f.list->SelCount(), 0);
    f.list->Items().SetCount(5);   // only an owner-data list has a count of its own
    EXPECT_EQ(f.list->Items().Count(), 0);
    // Add works again, and the view is a tree widget once more with just this row.
    f.list->Items().Add()->SetCaption(u"held");
    ASSERT_NE(f.Tree(), nullptr);
    EXPECT_EQ(f.Tree()->topLevelItemCount(), 1);
}

TEST(ToolBars, ButtonsLineUpAndCheckButtonsOfAGroupExcludeEachOther) {
    TToolBar bar;
    bar.SetBounds(0, 0, 200, 29);
    TToolButton* buttons[4];
    for (auto& button : buttons) {
        // The buttons have no owner; each is placed on the bar by its parent.
        button = new TToolButton(nullptr);
        button->SetParent(&bar);
    }
    buttons[1]->SetStyle(TToolButtonStyle::tbsSeparator);
    buttons[2]->SetStyle(TToolButtonStyle::tbsCheck);
    buttons[3]->SetStyle(TToolButtonStyle::tbsCheck);
    buttons[2]->SetGrouped(true);
    buttons[3]->SetGrouped(true);
    bar.Realign();
    // A button is 23 x 22 at top 2 and a separator is 8 wide. So the buttons run 0..23 and the
    // separator 23..31, and the next button starts at 31 and ends at 54.
    EXPECT_EQ(buttons[0]->BoundsRect(), Rect(0, 2, 23, 24));
    EXPECT_EQ(buttons[1]->BoundsRect(), Rect(23, 2, 31, 24));
    EXPECT_EQ(buttons[2]->BoundsRect(), Rect(31, 2, 54, 24));
    // A click on a grouped check button puts it down, and clicking its neighbour releases it.
    buttons[2]->Click();
    EXPECT_TRUE(buttons[2]->Down());
    buttons[3]->Click();
    EXPECT_TRUE(buttons[3]->Down());
    EXPECT_FALSE(buttons[2]->Down());
    buttons[3]->Click();   // the down button of a group stays down
    EXPECT_TRUE(buttons[3]->Down());
}

TEST(ToolBars, ButtonsFollowTheirActionsImageAndCheckAndDrawTheImage) {
    TToolBar bar;
    bar.SetBounds(0, 0, 200, 29);
    TImageList images;
    images.SetSize(4, 4);
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(8, 4);
    picture.Canvas().Brush().SetColor(clRed);
    picture.Canvas().FillRect(Rect(0, 0, 4, 4));
    picture.Canvas().Brush().SetColor(clBlue);
    picture.Canvas().FillRect(Rect(4, 0, 8, 4));
    // The 8 x 4 picture cut into 4 x 4 images gives two: red at index 0 and blue at index 1.
    images.Add(picture, nullptr);
    bar.SetImages(&images);
    TAction action;
    action.SetImageIndex(1);
    action.OnExecute = [](TObject*) {};
    auto* button = new TToolButton(nullptr);
    button->SetParent(&bar);
    button->SetStyle(TToolButtonStyle::tbsCheck);
    // The button takes its image index and its down state from the action, and follows later
    // changes to either.
    button->SetAction(&action);
    EXPECT_EQ(button->ImageIndex(), 1);
    action.SetChecked(true);
    EXPECT_TRUE(button->Down());
    action.SetImageIndex(0);
    EXPECT_EQ(button->ImageIndex(), 0);

    TBitmap shot;
    formstest::Snapshot(*button, shot);
    // A 4 x 4 image centred in 23 x 22, one pixel lower and right while down.
    EXPECT_EQ(PixelRGB(shot.Canvas(), 10, 10), 0xFF0000u);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 9, 9), RGBOf(clBtnFace));
    // The shadow at the corner shows the button is drawn sunken while down.
    EXPECT_EQ(PixelRGB(shot.Canvas(), 0, 0), RGBOf(clBtnShadow));
}

TEST(ToolBars, AListBarShowsCaptionsBesideTheImagesAndNarrowsImageOnlyButtons) {
    TToolBar bar;
    bar.SetBounds(0, 0, 300, 34);
    bar.SetShowCaptions(true);
    bar.SetList(true);
    bar.SetButtonWidth(100);
    bar.SetButtonHeight(30);
    TImageList images;
    AddRedSquare(images);
    bar.SetImages(&images);
    auto* plain = new TToolButton(nullptr);
    plain->SetParent(&bar);
    plain->SetImageIndex(0);
    auto* captioned = new TToolButton(nullptr);
    captioned->SetParent(&bar);
    captioned->SetImageIndex(0);
    captioned->SetCaption(u"Help");
    EXPECT_EQ(plain->BoundsRect(), Rect(0, 2, 16, 32));   // the image and a margin of 4 on either side
    // The captioned button keeps the full button width of 100 and starts where the plain one ends.
    EXPECT_EQ(captioned->BoundsRect(), Rect(16, 2, 116, 32));

    TBitmap shot;
    formstest::Snapshot(*plain, shot);
    // The image is centred in 30 rows at (30 - 8) / 2 = 11, so row 11 is red and row 10 is not.
    EXPECT_EQ(PixelRGB(shot.Canvas(), 4, 11), 0xFF0000u);   // centred both ways
    EXPECT_EQ(PixelRGB(shot.Canvas(), 4, 10), RGBOf(clBtnFace));
    formstest::Snapshot(*captioned, shot);
    EXPECT_EQ(PixelRGB(shot.Canvas(), 4, 11), 0xFF0000u);   // at the left, the caption beside it
    EXPECT_EQ(PixelRGB(shot.Canvas(), 50, 11), RGBOf(clBtnFace));
    int text = 0;
    for (int x = 16; x < 60; ++x)
        for (int y = 5; y < 25; ++y) text += PixelRGB(shot.Canvas(), x, y) != RGBOf(clBtnFace);
    // More than 20 pixels that are not face in x 16..60 show the caption drawn beside the image.
    EXPECT_GT(text, 20);

    bar.SetList(false);   // back to captions below the images: every button as wide as the bar says
    EXPECT_EQ(plain->Width(), 100);
}

// A tool bar in a panel of a disabled window shows its buttons disabled (image greyed, caption
// embossed, no hot frame) and takes no press; enabled again it looks and works as before.
TEST(ToolBars, InsideADisabledWindowTheButtonsLookAndActDisabledUntilItIsEnabledAgain) {
    TForm form;
    form.SetBounds(0, 0, 300, 100);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 300, 100);
    auto* bar = new TToolBar(&form);
    bar->SetParent(panel);
    bar->SetShowCaptions(true);
    bar->SetList(true);
    bar->SetButtonWidth(100);
    bar->SetButtonHeight(30);
    TImageList images;
    AddRedSquare(images);
    bar->SetImages(&images);
    auto* button = new TToolButton(&form);
    button->SetParent(bar);
    button->SetImageIndex(0);
    button->SetCaption(u"Convert");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    // Bar coordinates 10 pixels inside the button, used for both presses.
    const TPoint on = Point(button->Left() + 10, button->Top() + 10);
    const auto press = [&] {
        bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(on.X, on.Y));
        bar->Perform(WM_LBUTTONUP, 0, MakeLParam(on.X, on.Y));
    };
    // Reports whether the shot has any pure red pixel (the image) and any dark one.
    const auto look = [](TBitmap& shot, bool& red, bool& dark) {
        red = dark = false;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                uint32_t c = PixelRGB(shot.Canvas(), x, y);
                red = red || c == 0xFF0000u;
                dark = dark || std::max({c >> 16, (c >> 8) & 0xFF, c & 0xFF}) < 0x60;   // black text
            }
    };
    TBitmap before, off, after;
    bool red = false, dark = false;
    formstest::Snapshot(*button, before);
    look(before, red, dark);
    ASSERT_TRUE(red);
    ASSERT_TRUE(dark);

    form.SetEnabled(false);
    // The button is told the mouse entered, which would draw the hot frame if it were enabled.
    button->Perform(CM_MOUSEENTER);
    formstest::Snapshot(*button, off);
    look(off, red, dark);
    EXPECT_FALSE(red);
    EXPECT_FALSE(dark);
    EXPECT_EQ(PixelRGB(off.Canvas(), 0, 0), RGBOf(clBtnFace));   // no hot frame
    press();
    EXPECT_EQ(clicks, 0);
    // The hover is ended before enabling, so the after shot can match the before shot.
    button->Perform(CM_MOUSELEAVE);

    form.SetEnabled(true);
    formstest::Snapshot(*button, after);
    bool same = true;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) same = same && PixelRGB(before.Canvas(), x, y) == PixelRGB(after.Canvas(), x, y);
    EXPECT_TRUE(same);
    press();
    EXPECT_EQ(clicks, 1);
    form.Hide();
}

TEST(ToolBars, TheArrowOfADropDownButtonOpensItsMenu) {
    TToolBar bar;
    bar.SetBounds(0, 0, 200, 29);
    auto* button = new TToolButton(nullptr);
    button->SetParent(&bar);
    button->SetStyle(TToolButtonStyle::tbsDropDown);
    bar.Realign();
    TPopupMenu menu;
    button->SetDropdownMenu(&menu);
    int popups = 0, clicks = 0;
    // PopupHook takes the menu's popup, so the test counts it without showing a menu. It is
    // cleared after use so that later menus pop up as usual.
    TPopupMenu::PopupHook = [&](TPopupMenu&, int, int) { ++popups; };
    button->OnClick = [&](TObject*) { ++clicks; };
    // x 30 lies past the 23-pixel button part, on the drop-down arrow. It opens the menu without a
    // click, while x 5 clicks the button without a menu.
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 10));   // the arrow part
    bar.Perform(WM_LBUTTONUP, 0, MakeLParam(30, 10));
    bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 10));    // the button part
    bar.Perform(WM_LBUTTONUP, 0, MakeLParam(5, 10));
    TPopupMenu::PopupHook = nullptr;
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(clicks, 1);
    // menu goes out of scope before bar and its button, so the link is dropped first.
    button->SetDropdownMenu(nullptr);
}

}  // namespace
