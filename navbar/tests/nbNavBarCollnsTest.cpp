/*
 * Checks the bar's collection model through its public setters: groups, items and the links
 * between them, selection and top-visible indexes, change reports, active-group fallback,
 * renaming, lookups and deferred loading. Each test starts from a fresh fixture whose SetUp builds
 * three items and two groups, with the second group linking item A twice, so duplicate links and
 * deletions across groups show up. Handlers are lambdas that push senders or links into vectors,
 * and the assertions compare those vectors against an exact order.
 */
#include <gtest/gtest.h>

#include "navbar/nbNavBarCollns.h"

namespace {

// A form owning a bar with two groups of links to three items (A, B, C).
struct NavBarModel : ::testing::Test {
    // Declared before the form: its groups still report while the form frees them.
    std::vector<TlnfComponentCollectionItem*> reports;
    // Collects the links handed to the groups' OnLinksChange handler; it sits before the form for
    // the same reason as reports.
    std::vector<TnbNavBarItemLink*> linkReports;
    TComponent form;
    TnbCustomNavBar* bar = new TnbCustomNavBar(&form);   // owned by the form
    TnbNavBarGroup* first = nullptr;
    TnbNavBarGroup* second = nullptr;
    TnbNavBarItem* items[3] = {};

    void SetUp() override {
        // Selection starts allowed, and the clamping test restores this value after each of its
        // cases.
        bar->SetAllowSelectLinks(true);
        for (auto*& item : items) item = bar->Items().Add();
        first = bar->Groups().Add();
        second = bar->Groups().Add();
        first->CreateLink(items[0]);
        first->CreateLink(items[1]);
        second->CreateLink(items[0]);
        second->CreateLink(items[2]);
        // The second group now holds A, C, A, so deleting A must remove two links from one group,
        // and index 2 is a duplicate link to A.
        second->CreateLink(items[0]);
    }
};

TEST_F(NavBarModel, GroupsAndItemsAreFormOwnedAndOrderedByTheBar) {
    EXPECT_EQ(first->Owner(), &form);
    EXPECT_EQ(first->GetParentComponent(), bar);
    EXPECT_EQ(bar->Groups().Count(), 2);
    EXPECT_EQ(bar->Items().Count(), 3);
    EXPECT_EQ(second->LinkAt(1)->Item(), items[2]);
    EXPECT_EQ(second->LinkAt(1)->Group(), second);
    // Moving an item past the end clamps to the last place.
    first->SetIndex(7);
    // With two groups, index 7 is clamped to 1, so first becomes the last group.
    EXPECT_EQ(bar->Groups().Items(1), first);
}

TEST_F(NavBarModel, SelectedLinkIndexIsClamped) {
    struct Case { bool allow; int32_t requested; int32_t selected; };
    // First has two links, so with selection allowed 5 clamps to 1, 0 stays, and any negative
    // becomes -1; with selection off every request yields -1.
    const Case cases[] = {{true, 5, 1}, {true, 0, 0}, {true, -7, -1}, {true, -1, -1}, {false, 1, -1}, {false, 5, -1}};
    for (const Case& c : cases) {
        // Clears the selection first so a previous case cannot leave one behind.
        first->SetSelectedLinkIndex(-1);
        bar->SetAllowSelectLinks(c.allow);
        first->SetSelectedLinkIndex(c.requested);
        EXPECT_EQ(first->SelectedLinkIndex(), c.selected) << c.allow << " " << c.requested;
        bar->SetAllowSelectLinks(true);
    }
    auto* empty = bar->Groups().Add();
    empty->SetSelectedLinkIndex(3);
    // A group without links stores -1 whatever index is asked for.
    EXPECT_EQ(empty->SelectedLinkIndex(), -1);
}

TEST_F(NavBarModel, SelectingInAnotherGroupClearsTheFirstUnlessEachGroupKeepsOne) {
    std::vector<TObject*> changed;
    for (auto* group : {first, second}) group->OnSelectedLinkChanged = [&](TObject* s) { changed.push_back(s); };

    first->SetSelectedLinkIndex(1);
    second->SetSelectedLinkIndex(2);
    EXPECT_EQ(first->SelectedLinkIndex(), -1);
    EXPECT_EQ(second->SelectedLinkIndex(), 2);
    // Selecting 1 reports first, and clearing first's selection is reported before second reports
    // its own, giving first, first, second.
    EXPECT_EQ(changed, (std::vector<TObject*>{first, first, second}));

    // Moving the selection inside the group that holds it reports only that group.
    changed.clear();
    second->SetSelectedLinkIndex(0);
    EXPECT_EQ(changed, std::vector<TObject*>{second});

    // From here each group keeps its own selection, so selecting in second leaves first at 1.
    bar->SetEachGroupHasSelectedLink(true);
    second->SetSelectedLinkIndex(-1);
    first->SetSelectedLinkIndex(1);
    second->SetSelectedLinkIndex(1);
    EXPECT_EQ(first->SelectedLinkIndex(), 1);
    EXPECT_TRUE(second->LinkAt(1)->Selected());
    // Deselecting through the link itself sets the group's index to -1.
    second->LinkAt(1)->SetSelected(false);
    EXPECT_EQ(second->SelectedLinkIndex(), -1);
}

TEST_F(NavBarModel, TopVisibleLinkIndexIsClampedAndReclampedWhenLinksGo) {
    int reports = 0;
    second->OnTopVisibleLinkChanged = [&](TObject*) { ++reports; };
    second->SetTopVisibleLinkIndex(10);
    // Ten clamps to 2, the last of three links (report 1); removing link 2 reclamps to 1 (report
    // 2); clearing gives 0 (report 3).
    EXPECT_EQ(second->TopVisibleLinkIndex(), 2);
    second->RemoveLink(2);
    EXPECT_EQ(second->TopVisibleLinkIndex(), 1);
    second->ClearLinks();
    EXPECT_EQ(second->TopVisibleLinkIndex(), 0);
    EXPECT_EQ(reports, 3);
    second->SetTopVisibleLinkIndex(4);
    EXPECT_EQ(second->TopVisibleLinkIndex(), 0);
    // With no links 4 clamps to 0, which is unchanged, so no fourth report.
    EXPECT_EQ(reports, 3);
}

TEST_F(NavBarModel, DeletingAnItemRemovesEveryLinkToItAndClearsASelectionOnIt) {
    bar->Groups().OnLinksChange = [&](TObject*, TnbNavBarItemLink* link) { linkReports.push_back(link); };
    second->SetSelectedLinkIndex(2);
    // A appears once in first and twice in second, so three links go and three link reports
    // arrive; the selected link at 2 pointed to A.
    delete items[0];
    EXPECT_EQ(first->LinkCount(), 1);
    EXPECT_EQ(first->LinkAt(0)->Item(), items[1]);
    ASSERT_EQ(second->LinkCount(), 1);
    EXPECT_EQ(second->LinkAt(0)->Item(), items[2]);
    EXPECT_EQ(second->SelectedLink(), nullptr);
    EXPECT_EQ(linkReports.size(), 3u);
    EXPECT_EQ(bar->Items().Count(), 2);
}

TEST_F(NavBarModel, ChangesReachTheBarAsItemOrAllItemsReports) {
    bar->Groups().OnChange = [&](TlnfComponentCollection*, TlnfComponentCollectionItem* item, int) { reports.push_back(item); };
    first->SetCaption(u"Tasks");
    first->SetCaption(u"Tasks");   // same value: nothing
    first->SetExpanded(false);     // all items
    first->SetShowCaption(false);
    first->SetHint(u"no report");
    // A caption change reports its group, an unchanged caption nothing, expanding reports nullptr
    // for all items, the caption flag reports the group again, and the hint reports nothing.
    EXPECT_EQ(reports, (std::vector<TlnfComponentCollectionItem*>{first, nullptr, first}));
}

TEST_F(NavBarModel, HidingTheActiveGroupFallsBackAndShowingOneWhenNoneIsVisibleActivatesIt) {
    // The first group added became active.
    EXPECT_EQ(bar->ActiveGroup(), first);
    first->SetVisible(false);
    EXPECT_EQ(bar->ActiveGroup(), second);
    second->SetVisible(false);
    EXPECT_EQ(bar->ActiveGroup(), nullptr);
    second->SetVisible(true);
    EXPECT_EQ(bar->ActiveGroup(), second);
    first->SetVisible(true);
    // Showing first again does not take the active place back from second.
    EXPECT_EQ(bar->ActiveGroup(), second);
}

TEST_F(NavBarModel, RenamingCarriesACaptionThatEqualledTheName) {
    first->SetName("Group1");
    first->SetCaption(u"Group1");
    first->Rename("Tasks");
    EXPECT_EQ(first->Caption(), u"Tasks");
    second->SetName("Group2");
    second->SetCaption(u"Other");
    // The caption differed from the old name, so it is left alone.
    second->Rename("More");
    EXPECT_EQ(second->Caption(), u"Other");
}

TEST_F(NavBarModel, LookupsAreCaseSensitiveAndReturnTheFirstMatch) {
    items[0]->SetName("NavSWF");
    items[1]->SetName("navswf");
    items[1]->SetCaption(u"Convert");
    items[2]->SetCaption(u"Convert");
    EXPECT_EQ(bar->Items().ItemByName("navswf"), items[1]);
    EXPECT_EQ(bar->Items().ItemByName("NAVSWF"), nullptr);
    // Items 1 and 2 share the caption and the lower index wins.
    EXPECT_EQ(bar->Items().ItemByCaption(u"Convert"), items[1]);
    EXPECT_EQ(bar->Items().ItemByCaption(u"convert"), nullptr);
}

TEST_F(NavBarModel, IndexesReadWhileLoadingAreAppliedAfterwards) {
    bar->SetAllowSelectLinks(false);
    // While loading, raw values are stored: 1 with selection off, and 9 with only two links.
    first->BeginLoading();
    first->SetSelectedLinkIndex(1);
    first->SetTopVisibleLinkIndex(9);
    EXPECT_EQ(first->SelectedLinkIndex(), 1);
    EXPECT_EQ(first->TopVisibleLinkIndex(), 9);
    first->Loaded();
    // The selection passes the full setter, so the bar's option still applies.
    EXPECT_EQ(first->SelectedLinkIndex(), -1);
    // The top-visible index keeps 9 as read after Loaded.
    EXPECT_EQ(first->TopVisibleLinkIndex(), 9);
}

}  // namespace
