/*
 * Round-trips a navigation bar's layout through TnbMemLayoutStore, a store of named sections and
 * values. The fixture builds a bar with styles, items, groups and links. Tests save with
 * SaveLayout, sometimes copy the store through its INI text, and load with LoadLayout into the
 * same bar or a fresh one. They check which sections and values are written, and how stale
 * sections, malformed values and oversized counts are handled. The second argument to both calls
 * chooses whether styles are included.
 */
#include <gtest/gtest.h>

#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarStyles.h"

namespace {

// Returns the section names in store order, so a test can compare the full list.
std::vector<std::string> Sections(TnbLayoutStore& store) { return store.ReadSections(); }

// A bar in view 2 with two styles, three items and two groups.
struct LayoutStore : ::testing::Test {
    TComponent form;
    TnbNavBar* bar = new TnbNavBar(&form);

    // Item 2 is hot-tracked with style 1 and is linked first in group 0, which makes the saved
    // Link0ItemIndex 2. Item 1 is disabled and is the only link of group 1, whose header uses
    // style 0.
    void SetUp() override {
        bar->SetView(2);
        for (int i = 0; i < 2; ++i) bar->Styles().Add();
        TnbNavBarStyle& red = bar->Styles().Items(0)->Style();
        red.SetBackColor(clRed);
        red.Font().SetStyle(fsBold | fsItalic);
        red.SetFont(red.Font());
        bar->Styles().Items(1)->Style().SetHAlignment(haRight);
        bar->Styles().Items(1)->SetTag(7);
        for (int i = 0; i < 3; ++i) {
            TnbNavBarItem* item = bar->Items().Add();
            item->SetName("Item" + std::to_string(i));
            // The caption carries a non-ASCII character followed by the item's digit, checking
            // that text survives the INI round trip.
            item->SetCaption(u"Caption \u00E4" + std::u16string(1, char16_t(u'0' + i)));
            item->SetLargeImageIndex(i);
        }
        bar->Items().Items(1)->SetEnabled(false);
        bar->Items().Items(2)->SetStyle(isHotTracked, bar->Styles().Items(1));
        for (int g = 0; g < 2; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            group->SetName("Group" + std::to_string(g));
            group->SetCaption(u"Group");
        }
        bar->Groups().Items(0)->CreateLink(bar->Items().Items(2));
        bar->Groups().Items(0)->CreateLink(bar->Items().Items(0));
        bar->Groups().Items(1)->CreateLink(bar->Items().Items(1));
        bar->Groups().Items(1)->SetStyle(gsHeader, bar->Styles().Items(0));
        bar->SetBarStyle(bsHint, bar->Styles().Items(1));
        bar->SetActiveGroupIndex(1);
        bar->SetNavigationPaneMaxVisibleGroups(3);
    }
};

TEST_F(LayoutStore, ASavedLayoutLoadsIntoAnotherBar) {
    TnbMemLayoutStore store;
    bar->SaveLayout(store, true);
    // Bar-wide values live in the Layout section. Each style, item and group gets its own numbered
    // section, such as Style0 or Group0.
    EXPECT_EQ(store.ReadInteger("Layout", "View", -1), 2);
    EXPECT_EQ(store.ReadInteger("Group0", "Link0ItemIndex", -1), 2);
    EXPECT_EQ(store.ReadInteger("Layout", "StyleHintStyleIndex", -1), 1);
    // Only assigned attributes are written.
    EXPECT_TRUE(store.ValueExists("Style0", "BackColor"));
    // Style 0 never set an alignment, so the key is absent rather than written with a default.
    EXPECT_FALSE(store.ValueExists("Style0", "HAlignment"));
    EXPECT_EQ(store.ReadInteger("Style1", "Tag", 0), 7);

    // Through INI text and into a fresh bar.
    TnbMemLayoutStore copy;
    copy.SetText(store.Text());
    TComponent otherForm;
    auto* other = new TnbNavBar(&otherForm);
    // Loading with styles rebuilds styles, items and groups in order. References by index, such as
    // a link's item or a group's header style, resolve to the new bar's objects.
    other->LoadLayout(copy, true);
    EXPECT_EQ(other->View(), 2);
    ASSERT_EQ(other->Styles().Count(), 2);
    EXPECT_EQ(other->Styles().Items(0)->Style().BackColor(), clRed);
    EXPECT_EQ(other->Styles().Items(0)->Style().Font().Style(), fsBold | fsItalic);
    EXPECT_EQ(other->Styles().Items(1)->Style().HAlignment(), haRight);
    ASSERT_EQ(other->Items().Count(), 3);
    EXPECT_EQ(other->Items().Items(0)->Caption(), u"Caption \u00E40");
    EXPECT_FALSE(other->Items().Items(1)->Enabled());
    EXPECT_EQ(other->Items().Items(2)->Style(isHotTracked), other->Styles().Items(1));
    ASSERT_EQ(other->Groups().Count(), 2);
    ASSERT_EQ(other->Groups().Items(0)->LinkCount(), 2);
    EXPECT_EQ(other->Groups().Items(0)->LinkAt(0)->Item(), other->Items().Items(2));
    EXPECT_EQ(other->Groups().Items(1)->Style(gsHeader), other->Styles().Items(0));
    EXPECT_EQ(other->BarStyle(bsHint), other->Styles().Items(1));
    EXPECT_EQ(other->ActiveGroupIndex(), 1);
    EXPECT_EQ(other->NavigationPaneMaxVisibleGroups(), 3);

    // Loading into the bar that saved it reuses its items by name.
    TnbNavBarItem* first = bar->Items().Items(0);
    // Items with matching names are kept, so the count stays at 3 and the first item's pointer is
    // unchanged.
    bar->LoadLayout(copy, true);
    EXPECT_EQ(bar->Items().Count(), 3);
    EXPECT_EQ(bar->Items().Items(0), first);
}

TEST_F(LayoutStore, SavingTwiceLeavesNoStaleSectionsAndStylesCanBeLeftOut) {
    TnbMemLayoutStore store;
    store.WriteString("MenuItems", "First", u"x");   // someone else's, merely containing a word of the layout
    store.WriteString("Window", "Left", u"10");
    bar->SaveLayout(store, true);
    delete bar->Groups().Items(1);
    delete bar->Items().Items(2);
    // The second save removes sections left by the first: Style0 and Style1 because styles are
    // left out, Group1 and Item2 because they were deleted. Sections the layout does not own stay
    // in front, even one whose name contains Item.
    bar->SaveLayout(store, false);
    const std::vector<std::string> expected = {"MenuItems", "Window", "Layout", "Item0", "Item1", "Group0"};
    EXPECT_EQ(Sections(store), expected);
    // When styles are left out, neither the style count nor any style index key is written.
    EXPECT_FALSE(store.ValueExists("Layout", "StyleCount"));
    EXPECT_FALSE(store.ValueExists("Item1", "StyleStyleIndex"));

    // A store without styles leaves the bar's styles alone.
    TComponent otherForm;
    auto* other = new TnbNavBar(&otherForm);
    other->Styles().Add();
    // The one existing style stays because the store has none, and one group loads because only
    // Group0 remains.
    other->LoadLayout(store, true);
    EXPECT_EQ(other->Styles().Count(), 1);
    EXPECT_EQ(other->Groups().Count(), 1);
}

TEST_F(LayoutStore, BadValuesAreSkippedOrReported) {
    TnbMemLayoutStore store;
    bar->SaveLayout(store, true);
    store.WriteString("Group0", "Link0ItemIndex", u"99");   // no such item: skipped
    store.WriteString("Group0", "LinkCount", u"many");      // not a number: the default
    store.WriteString("Style0", "Image", u"ABC");           // odd length: the picture stays
    store.WriteString("Style0", "ImageClass", u"TBitmap");
    TComponent otherForm;
    auto* other = new TnbNavBar(&otherForm);
    other->LoadLayout(store, true);
    // With LinkCount unreadable, the default of 0 means no link is read at all, not even the valid
    // one.
    EXPECT_EQ(other->Groups().Items(0)->LinkCount(), 0);
    EXPECT_EQ(other->Styles().Items(0)->Style().Image().Graphic(), nullptr);

    // Counts far beyond what the store holds read only what is there.
    TnbMemLayoutStore hostile;
    hostile.WriteInteger("Layout", "StyleCount", 2000000000);
    hostile.WriteInteger("Layout", "ItemCount", 2000000000);
    hostile.WriteInteger("Layout", "GroupCount", 1);
    hostile.WriteInteger("Group0", "LinkCount", 2000000000);
    TComponent hostileForm;
    auto* target = new TnbNavBar(&hostileForm);
    target->LoadLayout(hostile, true);
    // The store holds only Layout and Group0, so at most two styles and two items come out of
    // two-billion counts, and the group gets no links.
    EXPECT_LE(target->Styles().Count(), 2);
    EXPECT_LE(target->Items().Count(), 2);
    EXPECT_EQ(target->Groups().Count(), 1);
    EXPECT_EQ(target->Groups().Items(0)->LinkCount(), 0);

    // A style index outside the collection is the list-index error.
    store.WriteString("Item2", "StyleHotTrackedStyleIndex", u"5");
    TComponent thirdForm;
    auto* third = new TnbNavBar(&thirdForm);
    // Item 2's hot-tracked style index of 5 is beyond the two loaded styles, so the load throws
    // rather than skipping it.
    EXPECT_THROW(third->LoadLayout(store, true), EListError);
}

}  // namespace
