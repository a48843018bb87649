// Dragging links and groups within a bar and between bars: the shared drag object, the drop
// targets and what a drop does to the groups and links.
#include <algorithm>
#include "forms/Forms.h"
#include "navbar/lnfControls.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarLayout.h"

namespace {

// One drag object is shared by every bar, so that a drag started in one bar can be read by the bar
// it is dropped on; the function-local static holds it until Finish resets it.
std::unique_ptr<TnbNavBarDragObject>& SharedDrag() {
    static std::unique_ptr<TnbNavBarDragObject> drag;
    return drag;
}

// Whether Ctrl is held, as last reported through NoteCtrlKey; DraggedItem reads it to turn a link
// drag into an item drag.
bool& CtrlHeldFlag() {
    static bool held = false;
    return held;
}

}  // namespace

void TnbNavBarDragObject::NoteCtrlKey(bool held) { CtrlHeldFlag() = held; }

static bool CtrlHeld() { return CtrlHeldFlag(); }

TnbNavBarDragObject* TnbNavBarDragObject::Current() { return SharedDrag().get(); }

void TnbNavBarDragObject::Start(TnbCustomNavBar& sourceBar, TnbNavBarItem* item, TnbNavBarItemLink* link, TnbNavBarGroup* group) {
    // A Start while a drag already exists is ignored, so the first source bar, item, link and
    // group stay in effect until Finish.
    if (!SharedDrag()) SharedDrag() = std::make_unique<TnbNavBarDragObject>(sourceBar, item, link, group);
}

void TnbNavBarDragObject::Finish() { SharedDrag().reset(); }

// An explicit item wins. A dragged link counts as its item only while Ctrl is held, so the drop
// adds a new link to the item instead of moving this one. With neither, the result is null and
// callers fall back to the link or the group.
TnbNavBarItem* TnbNavBarDragObject::DraggedItem() const {
    if (item_) return item_;
    if (link_ && CtrlHeld()) return link_->Item();
    return nullptr;
}

// The previous target is cleared first, so a point over nothing leaves no stale target. A group
// drag tries a caption, then the items area if the view lets it take groups; a link or item drag
// takes the group, neighbour links and insert index from the view's drop position.
void TnbNavBarDragObject::UpdateTarget(TnbCustomNavBar& bar) {
    TnbNavBarViewInfo& info = bar.Painter().ViewInfo();
    const TPoint p = bar.TargetPoint();
    targetGroup = nullptr;
    targetLinkBefore = targetLinkAfter = nullptr;
    insertIndex = -1;
    if (group_) {
        targetGroup = info.GroupAtCaption(p);
        if (!targetGroup && info.ItemsAcceptGroups()) targetGroup = info.GroupAtItems(p);
    } else if (link_ || DraggedItem()) {
        const TnbDropPosition drop = info.DropPosition(p);
        // A neighbour counts only while it still has both a group and an item.
        auto live = [](TnbNavBarLinkViewInfo* view) -> TnbNavBarItemLink* {
            if (!view || !view->Link().Group() || !view->Link().Item()) return nullptr;
            return &view->Link();
        };
        // A group that is being destroyed is never offered as a target.
        if (drop.group && !(drop.group->Group().ComponentState() & csDestroying)) targetGroup = &drop.group->Group();
        targetLinkBefore = live(drop.before);
        targetLinkAfter = live(drop.after);
        insertIndex = drop.index;
    }
}

TCursor TnbDragObject::GetDragCursor(bool accepted, int x, int y) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    // Over an accepting bar the cursor shows copy when the drag carries an item, that is an item
    // drag or a link with Ctrl held, and move otherwise.
    if (accepted && DragTarget())
        if (auto* bar = dynamic_cast<TnbCustomNavBar*>(DragTarget()))
            return drag && drag->DraggedItem() ? bar->DragCopyCursor() : bar->DragCursor();
    return TDragControlObject::GetDragCursor(accepted, x, y);
}

// ---- the bar's side

void TnbCustomNavBar::DoStartDrag(TDragObject*& dragObject) {
    // A drag that already exists, such as one started with an item, is kept. Hot-tracking is
    // cleared so that nothing stays highlighted during the drag.
    if (!TnbNavBarDragObject::Current()) TnbNavBarDragObject::Start(*this, nullptr, sourceLink_, sourceGroup_);
    dragObject_ = std::make_unique<TnbDragObject>(this);
    dragObject = dragObject_.get();
    DoLinkHotTrack(nullptr);
    DoGroupHotTrack(nullptr);
    TCustomControl::DoStartDrag(dragObject);
}

void TnbCustomNavBar::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // The drag is refused unless a handler below accepts it; the OnDragOver handler at the end has
    // the final say.
    accept = false;
    targetPoint_ = TPoint{x, y};
    topButtonHeld_ = bottomButtonHeld_ = false;
    if (pressedGroup_ || pressedLink_) {
        pressedGroup_ = nullptr;
        pressedLink_ = nullptr;
        LayoutChanged(doRedraw);
    }
    if (IsTopScrollButtonVisible() || IsBottomScrollButtonVisible()) InvalidateScrollButtons();
    if (TnbNavBarDragObject* drag = TnbNavBarDragObject::Current()) {
        drag->UpdateTarget(*this);
        // The item case is tested first, so a Ctrl-held link drag is handled as an item. Links and
        // items need fAllowDropLink; groups need fAllowDropGroup.
        if (drag->DraggedItem() && (dragDropFlags_ & fAllowDropLink)) DoItemDragOver(drag->DraggedItem(), accept);
        else if (drag->Link() && (dragDropFlags_ & fAllowDropLink)) DoLinkDragOver(drag->Link(), accept);
        else if (drag->Group() && (dragDropFlags_ & fAllowDropGroup)) DoGroupDragOver(drag->Group(), accept);
    }
    if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

// Over a scroll button a link or item drag scrolls (true: nothing else to do); over a group
// caption the group becomes the candidate for activation.
bool TnbCustomNavBar::DragOverScrollOrCaption() {
    // Over a scroll button the drag only scrolls, and no drop target is judged there.
    if (IsPtTopScrollButton(targetPoint_) || IsPtBottomScrollButton(targetPoint_)) {
        scrollTimer_->SetEnabled(true);
        return true;
    }
    if (TnbNavBarGroup* group = GetGroupAtCaptionPos(targetPoint_)) {
        activationCandidate_ = group;
        // Disabling and then enabling the timer restarts its interval, so a group activates only
        // after the pointer has rested over captions for a full tick.
        activateGroupTimer_->SetEnabled(false);
        activateGroupTimer_->SetEnabled(true);
    }
    return false;
}

void TnbCustomNavBar::DoLinkDragOver(TnbNavBarItemLink* link, bool& accept) {
    accept = true;
    if (DragOverScrollOrCaption()) return;
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    // A link dropped right before or right after itself would not move, so those positions are
    // refused.
    accept = drag && drag->targetGroup && link != drag->targetLinkBefore && link != drag->targetLinkAfter;
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::DoItemDragOver(TnbNavBarItem*, bool& accept) {
    accept = true;
    if (DragOverScrollOrCaption()) return;
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    accept = drag && drag->targetGroup;
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::DoGroupDragOver(TnbNavBarGroup* group, bool& accept) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    accept = drag && drag->targetGroup && drag->targetGroup != group;
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::ActivateGroupTimerTick() {
    activateGroupTimer_->SetEnabled(false);
    TnbNavBarGroup* group = GetGroupAtCaptionPos(targetPoint_);
    // The group activates only if the pointer is still over the caption that armed the timer.
    if (group && group == activationCandidate_) Painter().ViewInfo().ActivateGroup(*group);
}

void TnbCustomNavBar::DragDrop(TObject* source, int x, int y) {
    if (pressedGroup_ || pressedLink_) {
        pressedGroup_ = nullptr;
        pressedLink_ = nullptr;
        LayoutChanged(doRedraw);
    }
    targetPoint_ = TPoint{x, y};
    hotTrackedLink_ = GetLinkAtSelectedPos(targetPoint_);
    hotTrackedGroup_ = GetGroupAtCaptionPos(targetPoint_);
    if (TnbNavBarDragObject* drag = TnbNavBarDragObject::Current()) {
        drag->UpdateTarget(*this);
        if (drag->DraggedItem() && (dragDropFlags_ & fAllowDropLink)) DoItemDragDrop(drag->DraggedItem());
        else if (drag->Link() && (dragDropFlags_ & fAllowDropLink)) DoLinkDragDrop(drag->Link());
        else if (drag->Group() && (dragDropFlags_ & fAllowDropGroup)) DoGroupDragDrop(drag->Group());
    }
    TCustomControl::DragDrop(source, x, y);
    EndDragging();
}

void TnbCustomNavBar::DoItemDragDrop(TnbNavBarItem* item) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    if (!drag || !drag->targetGroup) return;
    TnbNavBarItemLink* link = drag->targetGroup->CreateLink(item);
    // The new link is appended and then moved, with the index capped at the last slot: insert
    // index 7 in a group that now has 4 links gives 3.
    if (drag->insertIndex >= 0) link->SetIndex(std::min(drag->insertIndex, drag->targetGroup->LinkCount() - 1));
}

void TnbCustomNavBar::DoLinkDragDrop(TnbNavBarItemLink* link) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    // An insert index of -1 means no slot was found, so nothing moves.
    if (!drag || !drag->targetGroup || drag->insertIndex == -1) return;
    TnbNavBarGroup* from = link->Group();
    TnbNavBarGroup* to = drag->targetGroup;
    int index = drag->insertIndex;
    if (from == to) {
        // Taking the link out of its old slot shifts later slots down by one: moving link 1 to
        // insert index 4 among 5 links ends at index 3.
        if (index > link->Index()) --index;
        link->SetIndex(std::clamp(index, 0, to->LinkCount() - 1));
    } else {
        TnbNavBarItem* item = link->Item();
        // The source selection is cleared before the move. The copy is made in the target first
        // and the original link is removed last.
        if (from) from->SetSelectedLinkIndex(-1);
        TnbNavBarItemLink* moved = to->CreateLink(item);
        moved->SetIndex(std::clamp(index, 0, to->LinkCount() - 1));
        if (from) from->RemoveLink(link->Index());
    }
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::DoGroupDragDrop(TnbNavBarGroup* group) {
    TnbNavBarDragObject* drag = TnbNavBarDragObject::Current();
    // The dragged group takes the target's index, which pushes the target and the groups after it
    // along by one.
    if (drag && drag->targetGroup) group->SetIndex(drag->targetGroup->Index());
}

void TnbCustomNavBar::DoEndDrag(TObject* target, int x, int y) {
    TCustomControl::DoEndDrag(target, x, y);
    EndDragging();
    dragObject_.reset();
}

// Clears the shared drag and this bar's own drag state, so the next mouse-down starts in manual
// drag mode with no source.
void TnbCustomNavBar::EndDragging() {
    TnbNavBarDragObject::Finish();
    dragging_ = false;
    SetDragMode(TDragMode::dmManual);
    sourceGroup_ = nullptr;
    sourceLink_ = nullptr;
    activateGroupTimer_->SetEnabled(false);
    LayoutChanged(doRecalc);
}
