/*
 * Holds the collection helpers and the navigation bar's core. The constructor wires the change
 * events of the groups, items and styles, the scroll bar, three timers and the theme notifier to
 * LayoutChanged. LayoutChanged passes the pending recalculation, rebuild or redraw to the painter
 * and invalidates the control, so the work runs on the next Paint. The view id picks a painter
 * from the views factory; when there is none, Painter makes a plain one on demand. Property
 * setters compare, store and request the smallest layout change that fits, and Notification drops
 * pointers to components being removed.
 */
#include "navbar/nbNavBarBase.h"

#include <algorithm>
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarLayout.h"
#include "navbar/nbNavBarStyles.h"
#include "forms/ImgList.h"
#include "navbar/lnfControls.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbThemeManager.h"
#include "navbar/nbNavBarViewsFact.h"

void TnbNavBarComponentCollectionItem::SetIndex(int index) {
    if (!Collection()) return;
    // Example: with 5 items, 9 becomes 4 and -2 becomes 0.
    TlnfComponentCollectionItem::SetIndex(std::clamp(index, 0, Collection()->Count() - 1));
}

void TnbNavBarComponentCollection::InitiateActions() {
    for (int i = 0; i < Count(); ++i) Items(i)->InitiateAction();
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::Add() {
    // The cast assumes that the collection creates items of the bar's type.
    return static_cast<TnbNavBarComponentCollectionItem*>(TlnfComponentCollection::Add());
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::Items(int index) const {
    return static_cast<TnbNavBarComponentCollectionItem*>(TlnfComponentCollection::Items(index));
}

TnbNavBarComponentCollectionItem* TnbNavBarComponentCollection::ItemByName(const std::string& name) const {
    // A linear search; the first match wins and nullptr means no match.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == name) return Items(i);
    return nullptr;
}

TnbCustomNavBar::TnbCustomNavBar(TComponent* owner)
    : TCustomControl(owner),
      groups_(std::make_unique<TnbNavBarGroups>(this)),
      items_(std::make_unique<TnbNavBarItems>(this)),
      styles_(std::make_unique<TnbNavBarStyles>(this)),
      defaultStyles_(std::make_unique<TnbNavBarDefaultStyles>(this, [this](TnbNavBarDefaultStyles& styles, int index) {
          // Each view puts in its own defaults; without a view the plain ones apply.
          if (painter_) painter_->ViewInfo().ResetDefaultStyle(styles, index);
          else ResetBaseDefaultStyle(styles, index);
      })) {
    // The scroll bar is created after the collections, because its constructor reads the bar's
    // component state.
    scrollBar_ = std::make_unique<TnbNavBarScrollBar>(*this, TScrollBarKind::sbVertical);
    // A scroll moves the whole column: the layout is placed again at the new position.
    scrollBar_->OnScroll = [this](TObject*, TScrollCode, int32_t&) { LayoutChanged(doRecalc); };
    // Makes a timer that starts disabled and calls the given member function on each tick.
    auto timer = [this](uint32_t interval, void (TnbCustomNavBar::*tick)()) {
        auto made = std::make_unique<TlnfTimer>();
        made->SetEnabled(false);
        made->SetInterval(interval);
        made->SetOnTimer([this, tick](TObject*) { (this->*tick)(); });
        return made;
    };
    // Group activation and scrolling repeat at an interval of 300, and hints wait 1000.
    activateGroupTimer_ = timer(300, &TnbCustomNavBar::ActivateGroupTimerTick);
    scrollTimer_ = timer(300, &TnbCustomNavBar::ScrollTimerTick);
    hintTimer_ = timer(1000, &TnbCustomNavBar::HintTimerTick);
    themeNotificator_ = std::make_unique<TnbThemeChangedNotificator>();
    themeNotificator_->OnThemeSwitch = [this] { ThemeChanged(); };
    // The window has no owner and is freed by this bar's unique_ptr. SetBar lets this bar's
    // painter draw it.
    hintWindow_ = std::make_unique<TnbNavBarHintWindow>(nullptr);
    hintWindow_->SetBar(this);

    // Groups and items: a change of one element recalculates, anything else rebuilds; with a
    // navigation-pane limit every group change rebuilds, as groups may move to the overflow panel.
    groups_->OnChange = [this](TlnfComponentCollection*, TlnfComponentCollectionItem* item, int action) {
        // The Clear calls in the destructor fire these events; they are ignored then.
        if (ComponentState() & csDestroying) return;
        const bool one = action == ccChanged && item;
        // Example: a group caption edit (ccChanged with an item) and no limit gives doRecalc. With
        // a limit of 3 it gives doRecreate.
        LayoutChanged(one && navigationPaneMaxVisibleGroups_ == -1 ? doRecalc : doRecreate);
    };
    groups_->OnLinksChange = [this](TObject*, TnbNavBarItemLink* link) {
        // Any link the groups report is dropped from the hover, press and drag state, so that
        // state never points at it.
        if (hotTrackedLink_ == link) hotTrackedLink_ = nullptr;
        if (pressedLink_ == link) pressedLink_ = nullptr;
        if (sourceLink_ == link) sourceLink_ = nullptr;
    };
    items_->OnChange = [this](TlnfComponentCollection*, TlnfComponentCollectionItem* item, int action) {
        if (ComponentState() & csDestroying) return;
        LayoutChanged(action == ccChanged && item ? doRecalc : doRecreate);
    };
    styles_->OnChange = [this](TlnfComponentCollection*, TlnfComponentCollectionItem*, int) {
        if (!(ComponentState() & csDestroying)) LayoutChanged(doRecreate);
    };
    defaultStyles_->OnChange = [this](TnbNavBarDefaultStyles*, TnbNavBarChangeType) {
        if (!(ComponentState() & csDestroying)) LayoutChanged(doRecreate);
    };
    SetDragCursor(nbcrDrag);
    SetBounds(Left(), Top(), 150, 300);
    // At this point painter_ is null, so SetView cannot return early and always builds the view-0
    // painter.
    SetView(0);
}

TnbCustomNavBar::~TnbCustomNavBar() {
    // A drag of this bar ends before the drag object it handed out goes.
    EndDrag(false);
    Destroying();
    // Only a drag this bar started is finished; a drag from another bar stays alive.
    if (TnbNavBarDragObject::Current() && &TnbNavBarDragObject::Current()->SourceBar() == this) TnbNavBarDragObject::Finish();
    // The timers, whose callbacks capture this, are freed before anything they might reach.
    activateGroupTimer_.reset();
    scrollTimer_.reset();
    hintTimer_.reset();
    scrollBar_.reset();
    themeNotificator_.reset();
    hintWindow_.reset();
    // Groups go first, so that their links never outlive the items they point to.
    groups_->Clear();
    items_->Clear();
    styles_->Clear();
    // The painter goes last; the collection events above are no-ops during destruction.
    painter_.reset();
}

void TnbCustomNavBar::SetView(int32_t view) {
    view = ClampViewId(view);
    TnbNavBarViewsFactory* factory = NavBarViewsFactory();
    // The check needs a painter, so a later SetView with the same id still builds one if none
    // exists yet.
    if (painter_ && view == view_) return;
    view_ = view;
    painter_.reset();
    // If there is no factory or the view is not registered, painter_ stays null and Painter()
    // later creates the plain one.
    if (factory && factory->IndexOf(view) >= 0) painter_ = factory->PainterClass(view)(*this);
    if (scrollBar_) scrollBar_->SetVisible(false);
    // While loading, the styles are left alone; Loaded resets them once the stored values are in.
    if (!(ComponentState() & csLoading)) defaultStyles_->ResetStyles(false);
    LayoutChanged(doRecreate);
    UpdateScrollBarLookAndFeel();
}

void TnbCustomNavBar::SetViewStyle(std::unique_ptr<TnbNavBarPainter> painter) {
    if (!painter) {
        SetView(0);
        return;
    }
    // view_ and the scroll bar's look are not touched, so View() keeps reporting the previous id.
    painter_ = std::move(painter);
    if (!(ComponentState() & csLoading)) defaultStyles_->ResetStyles(false);
    LayoutChanged(doRecreate);
}

TnbNavBarPainter& TnbCustomNavBar::Painter() {
    // Without any registered view the plain painter stands in.
    if (!painter_) painter_ = std::make_unique<TnbNavBarPainter>(*this);
    return *painter_;
}

void TnbCustomNavBar::UpdateScrollBarLookAndFeel() {
    if (!scrollBar_) return;
    // Standard, flat, ultra-flat and Office 2003 kinds by view; view 5 keeps its kind.
    if (view_ == 6 || view_ == 7 || view_ == 10 || view_ == 11) scrollBar_->SetLook(true, -1);
    else if (view_ == 0) scrollBar_->SetLook(false, 1);
    else if (view_ <= 4) scrollBar_->SetLook(false, 0);
    else if (view_ == 8 || view_ == 9) scrollBar_->SetLook(false, 2);
    else if (view_ == 12 || view_ == 13) scrollBar_->SetLook(false, 3);
    else scrollBar_->SetLook(false, -1);
}

void TnbCustomNavBar::ThemeChanged() {
    // Without a painter a theme switch does nothing. Unlike SysColorChange, a theme switch
    // rebuilds the layout instead of only redrawing it.
    if (!painter_) return;
    painter_->ViewInfo().RefreshColors();
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SysColorChange() {
    if (painter_) {
        painter_->ViewInfo().RefreshColors();
        LayoutChanged(doRedraw);
    }
    TCustomControl::SysColorChange();
}

void TnbCustomNavBar::LayoutChanged(TnbNavBarChangeType kind) {
    if (ComponentState() & csDestroying) return;
    // Uses painter_ directly, so a change never creates a painter.
    if (painter_) painter_->Invalidate(kind);
    // A rebuild repaints the hosted panels too, whose backgrounds follow the layout's styles.
    if (kind == doRecreate && HandleAllocated())
        for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
    TCustomControl::Invalidate();
}

void TnbCustomNavBar::Invalidate() {
    if (painter_) painter_->Invalidate(doRedraw);
    TCustomControl::Invalidate();
}

void TnbCustomNavBar::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call, which changes Left, Top, Width and Height.
    const bool changed = left != Left() || top != Top() || width != Width() || height != Height();
    TCustomControl::SetBounds(left, top, width, height);
    // The offscreen picture is sized by the next paint, not here: a form's layout resizes the bar
    // several times before it is first shown, and each size would have allocated a picture.
    if (changed && painter_) LayoutChanged(painter_->ViewInfo().ResizeChangeKind());
}

TRect TnbCustomNavBar::ClientRect() const {
    TRect rect = TCustomControl::ClientRect();
    if (scrollBar_ && scrollBar_->Visible()) rect.Right -= scrollBar_->Width();
    return rect;
}

void TnbCustomNavBar::Paint() {
    TnbNavBarPainter& painter = Painter();
    TnbNavBarViewInfo& info = painter.ViewInfo();
    // The view info takes the current mouse point and held scroll buttons before each paint.
    info.mousePoint = targetPoint_;
    info.topButtonHeld = topButtonHeld_;
    info.bottomButtonHeld = bottomButtonHeld_;
    painter.Paint(Canvas(), false);
    if (Focused())
        if (TnbNavBarLinkViewInfo* link = KeyLinkViewInfo()) {
            const TRect selection = link->SelectionRect();
            // The dotted focus frame sits 2 pixels inside the framed link's selection rectangle on
            // every side.
            Canvas().DrawFocusRect(Rect(selection.Left + 2, selection.Top + 2, selection.Right - 2, selection.Bottom - 2));
        }
}

bool TnbCustomNavBar::EraseBackground(TCanvas&) { return true; }

void TnbCustomNavBar::SetAndRebuild(bool& field, bool value) {
    if (field == value) return;
    field = value;
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SetAllowSelectLinks(bool value) {
    if (allowSelectLinks_ == value) return;
    allowSelectLinks_ = value;
    // Turning selection off clears every group's selected link; only a redraw follows.
    if (!value)
        for (int i = 0; i < groups_->Count(); ++i) groups_->Items(i)->SetSelectedLinkIndex(-1);
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::SetEachGroupHasSelectedLink(bool value) {
    if (eachGroupHasSelectedLink_ == value) return;
    eachGroupHasSelectedLink_ = value;
    if (!value)
        for (int i = 0; i < groups_->Count(); ++i) groups_->Items(i)->SetSelectedLinkIndex(-1);
    LayoutChanged(doRedraw);
}

void TnbCustomNavBar::SetNavigationPaneMaxVisibleGroups(int32_t value) {
    // Any value below -1 becomes -1, which means no limit on the visible groups.
    value = std::max(value, -1);
    if (value == navigationPaneMaxVisibleGroups_) return;
    navigationPaneMaxVisibleGroups_ = value;
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SetSpaceBetweenGroups(int value) {
    value = std::max(value, 0);
    if (value == spaceBetweenGroups_) return;
    spaceBetweenGroups_ = value;
    LayoutChanged(doRecalc);
}

void TnbCustomNavBar::SetLargeImages(TCustomImageList* value) {
    if (largeImages_ == value) return;
    // The free notification moves to the new list, so Notification clears the pointer when that
    // list is freed.
    if (largeImages_) largeImages_->RemoveFreeNotification(this);
    largeImages_ = value;
    if (value) value->FreeNotification(this);
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SetSmallImages(TCustomImageList* value) {
    if (smallImages_ == value) return;
    if (smallImages_) smallImages_->RemoveFreeNotification(this);
    smallImages_ = value;
    if (value) value->FreeNotification(this);
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SetBarStyle(TnbBarStyleIndex index, TnbNavBarStyleItem* style) {
    if (barStyles_[index] == style) return;
    barStyles_[index] = style;
    LayoutChanged(doRecreate);
}

void TnbCustomNavBar::SetDefaultStyles(const TnbNavBarDefaultStyles& value) { defaultStyles_->Assign(value); }

void TnbCustomNavBar::ReleaseStyle(const TnbNavBarStyleItem* style) {
    // Groups, items and the bar's own style slots are all cleared; the style item itself is not
    // freed here.
    for (int i = 0; i < groups_->Count(); ++i) groups_->Items(i)->ReleaseStyle(style);
    for (int i = 0; i < items_->Count(); ++i) items_->Items(i)->ReleaseStyle(style);
    for (TnbNavBarStyleItem*& own : barStyles_)
        if (own == style) own = nullptr;
}

void TnbCustomNavBar::Loaded() {
    TCustomControl::Loaded();
    // The index remembered while loading is applied directly, without OnActiveGroupChanging. An
    // index out of range is ignored.
    if (loadedActiveGroupIndex_ >= 0 && loadedActiveGroupIndex_ < groups_->Count())
        activeGroup_ = groups_->Items(loadedActiveGroupIndex_);
    defaultStyles_->ResetStyles(true);
    LayoutChanged(doRecreate);
}

TnbNavBarGroup* TnbCustomNavBar::ActiveGroup() {
    if (groups_->Count() == 0) return nullptr;
    // A hidden stored group is skipped but still kept in activeGroup_, so it comes back once it is
    // shown again.
    if (activeGroup_ && activeGroup_->Visible()) return activeGroup_;
    for (int i = 0; i < groups_->Count(); ++i)
        if (groups_->Items(i)->Visible()) {
            // Only stored when none was set. Example: groups A (hidden) and B with nothing stored:
            // B is returned and stored.
            if (!activeGroup_) activeGroup_ = groups_->Items(i);
            return groups_->Items(i);
        }
    return nullptr;
}

int TnbCustomNavBar::ActiveGroupIndex() {
    TnbNavBarGroup* group = ActiveGroup();
    return group ? group->Index() : -1;
}

void TnbCustomNavBar::SetActiveGroupIndex(int index) {
    if (ComponentState() & csLoading) {
        // Stored for Loaded, because the groups may not all exist yet.
        loadedActiveGroupIndex_ = index;
        return;
    }
    // An out-of-range index is ignored without any error.
    if (index >= 0 && index < groups_->Count()) SetActiveGroup(groups_->Items(index));
}

void TnbCustomNavBar::SetActiveGroup(TnbNavBarGroup* group) {
    if (group == activeGroup_) return;
    bool allow = true;
    // The handler is skipped while loading or destroying, so then the change always goes through.
    if (OnActiveGroupChanging && !IsLoadingOrDestroying()) OnActiveGroupChanging(this, group, allow);
    if (!allow) return;
    activeGroup_ = group;
    LayoutChanged(doRecreate);
    DoActiveGroupChanged();
}

void TnbCustomNavBar::DoActiveGroupChanged() {
    if (OnActiveGroupChanged && !IsLoadingOrDestroying()) OnActiveGroupChanged(this);
}

int TnbCustomNavBar::VisibleGroupCount() const {
    int count = 0;
    for (int i = 0; i < groups_->Count(); ++i)
        if (groups_->Items(i)->Visible()) ++count;
    return count;
}

int TnbCustomNavBar::HiddenGroupCount() const {
    // Example: 7 visible groups and a limit of 5 give 2 hidden; a limit of 10 gives 0.
    if ((ComponentState() & csLoading) || navigationPaneMaxVisibleGroups_ == -1) return 0;
    return std::max(0, VisibleGroupCount() - navigationPaneMaxVisibleGroups_);
}

TnbNavBarGroup* TnbCustomNavBar::CreateGroup() { return groups_->Add(); }

void TnbCustomNavBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == hotTrackedGroup_) hotTrackedGroup_ = nullptr;
    if (component == pressedGroup_) pressedGroup_ = nullptr;
    if (component == sourceGroup_) sourceGroup_ = nullptr;
    if (component == activationCandidate_) activationCandidate_ = nullptr;
    if (component == activeGroup_) {
        // Straight to none: the group is going away, whatever a handler says.
        activeGroup_ = nullptr;
        if (!(ComponentState() & csDestroying)) LayoutChanged(doRecreate);
    }
    // Going through the setters also removes the free notification and rebuilds the layout.
    if (component == largeImages_) SetLargeImages(nullptr);
    if (component == smallImages_) SetSmallImages(nullptr);
}
