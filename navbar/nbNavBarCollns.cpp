/*
 * Holds the navigation bar's data model: groups and items share caption and image handling, links
 * tie an item into a group's owned link collection, and a group may host one panel control. Each
 * setter returns early on an unchanged value and otherwise calls Changed. It passes true for
 * changes such as visibility, expansion and panel use, and false for captions, images, styles and
 * selection. While loading, the selection and top index are stored raw, and the selection is
 * reapplied in the group's Loaded. A group and its panel point at each other through control_ and
 * group_, and the connect and disconnect paths update both pointers.
 */
#include "navbar/nbNavBarCollns.h"

#include <algorithm>
#include "navbar/nbNavBarLayout.h"

// ---- groups and items alike

void TnbNavBarCustomItem::SetCaption(const std::u16string& value) {
    if (caption_ == value) return;
    caption_ = value;
    Changed(false);
}

void TnbNavBarCustomItem::SetLargeImageIndex(int32_t value) {
    if (largeImageIndex_ == value) return;
    largeImageIndex_ = value;
    Changed(false);
}

void TnbNavBarCustomItem::SetSmallImageIndex(int32_t value) {
    if (smallImageIndex_ == value) return;
    smallImageIndex_ = value;
    Changed(false);
}

void TnbNavBarCustomItem::Rename(const std::string& newName) {
    // Names are 8-bit identifiers, so a caption equals the name only when it is plain ASCII too.
    const std::string& oldName = Name();
    // The caption follows the rename only when it equals the old name character for character,
    // each byte widened as unsigned; a caption edited away from the name keeps its text, and
    // during loading it never follows.
    const bool captionFollows = !IsLoading() && caption_.size() == oldName.size() &&
        std::equal(oldName.begin(), oldName.end(), caption_.begin(),
                   [](char a, char16_t b) { return char16_t(static_cast<unsigned char>(a)) == b; });
    SetName(newName);
    // The new name is widened byte by byte into UTF-16, matching the comparison above.
    if (captionFollows) SetCaption(std::u16string(newName.begin(), newName.end()));
}

// ---- links

TnbNavBarItemLink::TnbNavBarItemLink(TCollection* collection) : TCollectionItem(collection) {
    // A link created inside a group's collection notifies the group, so the links-change event
    // fires and the top index is clamped.
    if (TnbNavBarGroup* group = Group()) group->LinksChanged(this);
}

TnbNavBarItemLink::~TnbNavBarItemLink() {
    TnbNavBarGroup* group = Group();
    // While the group is being destroyed the pointer is just cleared; otherwise deselection goes
    // through SetSelected so the selection event fires.
    if (group && group->selectedLink_ == this) {
        if (group->ComponentState() & csDestroying) group->selectedLink_ = nullptr;
        else SetSelected(false);
    }
    item_ = nullptr;
    // No notice is sent while the group is being destroyed.
    if (group && !(group->ComponentState() & csDestroying)) group->LinksChanged(this, true);
}

TnbNavBarGroup* TnbNavBarItemLink::Group() const {
    // A link outside a TnbNavBarItemLinks collection belongs to no group.
    auto* links = dynamic_cast<TnbNavBarItemLinks*>(Collection());
    return links ? links->Group() : nullptr;
}

bool TnbNavBarItemLink::Selected() const {
    TnbNavBarGroup* group = Group();
    return group && group->SelectedLink() == this;
}

void TnbNavBarItemLink::SetSelected(bool value) {
    TnbNavBarGroup* group = Group();
    // Selecting passes this link's index, which the group may still turn into -1 when the bar
    // disallows selection.
    if (!group || value == Selected()) return;
    group->SetSelectedLinkIndex(value ? Index() : -1);
}

TnbNavBarItemLinks::TnbNavBarItemLinks(TnbNavBarGroup* group)
    : TOwnedCollection(group, [this] { return std::make_unique<TnbNavBarItemLink>(this); }), group_(group) {}

void TnbNavBarItemLinks::Update(TCollectionItem* item) {
    (void)item;
    // Any change to a link is reported to the group as a layout change, except while the group is
    // being destroyed.
    if (!(group_->ComponentState() & csDestroying)) group_->Changed(true);
}

// ---- groups

TnbNavBarGroup::TnbNavBarGroup(TComponent* owner)
    : TnbNavBarCustomItem(owner), links_(std::make_unique<TnbNavBarItemLinks>(this)) {}

TnbNavBarGroup::~TnbNavBarGroup() {
    // The destroying state is marked first, so the link destructors run by links_.reset() see
    // csDestroying and skip their notifications.
    Destroying();
    DestroyControl();
    links_.reset();
}

TlnfComponentCollection* TnbNavBarGroup::GetCollectionFromParent(TComponent* parent) {
    auto* bar = dynamic_cast<TnbCustomNavBar*>(parent);
    return bar ? &bar->Groups() : nullptr;
}

TnbNavBarItemLink* TnbNavBarGroup::CreateLink(TnbNavBarItem* item) {
    TnbNavBarItemLink* link = links_->Add();
    link->SetItem(item);
    return link;
}

void TnbNavBarGroup::RemoveLink(int index) { links_->Delete(index); }

void TnbNavBarGroup::RemoveLinks(const TnbNavBarItem* item) {
    // The index advances only when nothing was deleted, since a deletion shifts the next link into
    // the current slot; e.g. links A, X, X, B with X removed: index stays 1 twice, then reaches B.
    int index = 0;
    while (index < links_->Count()) {
        if (links_->Items(index)->Item() == item) links_->Delete(index);
        else ++index;
    }
}

void TnbNavBarGroup::ClearLinks() { links_->Clear(); }

void TnbNavBarGroup::LinksChanged(TnbNavBarItemLink* link, bool removing) {
    // The collection's links-change event fires even while loading; only the clamp is skipped.
    if (auto* groups = dynamic_cast<TnbNavBarGroups*>(Collection())) groups->DoLinksChange(link);
    if (IsLoading()) return;
    // A link being destroyed is still in the collection here; the clamp does not count it.
    ClampTopVisibleLinkIndex(topVisibleLinkIndex_, LinkCount() - (removing ? 1 : 0));
}

void TnbNavBarGroup::SetAndReport(bool& field, bool value) {
    if (field == value) return;
    field = value;
    Changed(false);
}

void TnbNavBarGroup::SetExpanded(bool value) {
    if (expanded_ == value) return;
    expanded_ = value;
    Changed(true);
    // The event fires after Changed, so handlers see the new state.
    Fire(value ? OnExpanded : OnCollapsed);
}

void TnbNavBarGroup::SetShowControl(bool value) {
    if (showControl_ == value) return;
    showControl_ = value;
    // Showing a panel also turns on its use and creates it, except while loading, when the group's
    // Loaded settles the flags.
    if (value && !useControl_ && !IsLoading()) {
        useControl_ = true;
        CreateControl();
    }
    Changed(true);
}

void TnbNavBarGroup::SetUseControl(bool value) {
    if (useControl_ == value) return;
    useControl_ = value;
    if (!IsLoading()) {
        // Outside loading, showControl_ follows useControl_, and the panel is created or destroyed
        // to match.
        showControl_ = value;
        if (value) CreateControl();
        else DestroyControl();
    }
    Changed(true);
}

void TnbNavBarGroup::CreateControl() {
    // Nothing is created while loading, when a panel already exists, or for a group outside any
    // collection.
    if (IsLoading() || control_ || !Collection()) return;
    // The form owns the panel, as it owns the group; the bar is its parent window.
    auto* control = new TnbNavBarGroupControl(Owner());
    control_ = control;
    control->group_ = this;
    // A group named Group1 gives a panel named Group1Control; an unnamed group leaves the panel
    // unnamed.
    if (!Name().empty()) control->SetName(Name() + "Control");
    // group_ is set before SetParent, because the panel's SetParent throws unless its group's
    // parent component is the new parent.
    control->SetParent(dynamic_cast<TWinControl*>(Bar()));
}

void TnbNavBarGroup::DestroyControl() {
    TnbNavBarGroupControl* control = control_;
    if (!control) return;
    // Both pointers are cut before deletion, so the panel's destructor finds group_ null and does
    // not call back into this group; a panel already being destroyed is not deleted again.
    control_ = nullptr;
    control->group_ = nullptr;
    if (!(control->ComponentState() & csDestroying)) delete control;
}

void TnbNavBarGroup::AcceptControl(TnbNavBarGroupControl* control) {
    // Only a panel parented by this group's bar is accepted; one held by another group is released
    // from it first.
    if (!control || !Collection() || control->Parent() != dynamic_cast<TWinControl*>(Bar())) return;
    if (control_ == control) return;
    ReleaseControl();
    if (control->group_) control->group_->ReleaseControl();
    control_ = control;
    control->group_ = this;
}

void TnbNavBarGroup::ReleaseControl() {
    if (!control_) return;
    control_->group_ = nullptr;
    control_ = nullptr;
}

void TnbNavBarGroup::ControlDestroyed() {
    control_ = nullptr;
    // Called from the panel's destructor after control_ is cleared, so SetUseControl(false) finds
    // nothing to destroy and only resets the flags.
    SetUseControl(false);
}

void TnbNavBarGroup::SetVisible(bool value) {
    if (visible_ == value) return;
    // The bar is consulted only outside loading, and the active group is read before visibility
    // changes.
    TnbCustomNavBar* bar = IsLoading() ? nullptr : Bar();
    TnbNavBarGroup* active = bar ? bar->ActiveGroup() : nullptr;
    visible_ = value;
    if (control_) control_->SetVisible(value);
    Changed(true);
    if (!bar) return;
    // A newly visible group becomes active when none is; hiding the active group leaves the bar
    // with none.
    if (value && !active) bar->SetActiveGroup(this);
    else if (!value && active == this) bar->SetActiveGroup(nullptr);
}

int32_t TnbNavBarGroup::SelectedLinkIndex() const {
    if (ComponentState() & csLoading) return loadedSelectedLinkIndex_;
    return selectedLink_ ? selectedLink_->Index() : -1;
}

void TnbNavBarGroup::SetSelectedLinkIndex(int32_t index) {
    if (IsLoading()) {
        loadedSelectedLinkIndex_ = index;
        return;
    }
    TnbCustomNavBar* bar = Bar();
    // Indices below -1, and any index when the bar disallows selection, become -1; the cap then
    // turns 7 with 5 links into 4, and any index in an empty group into -1.
    if (index < -1 || (bar && !bar->AllowSelectLinks())) index = -1;
    index = std::min(index, LinkCount() - 1);
    if (index == SelectedLinkIndex()) return;
    // When groups do not each keep their own selection, selecting in a group that had none first
    // clears the selection of every group, this one included.
    if (bar && !bar->EachGroupHasSelectedLink() && !selectedLink_ && index != -1) {
        TnbNavBarGroups& groups = bar->Groups();
        for (int i = 0; i < groups.Count(); ++i) groups.Items(i)->SetSelectedLinkIndex(-1);
    }
    selectedLink_ = index == -1 ? nullptr : LinkAt(index);
    Changed(false);
    Fire(OnSelectedLinkChanged);
}

void TnbNavBarGroup::SetTopVisibleLinkIndex(int32_t value) { ClampTopVisibleLinkIndex(value, LinkCount()); }

void TnbNavBarGroup::ClampTopVisibleLinkIndex(int32_t value, int linkCount) {
    // While loading, the value is kept unclamped.
    if (IsLoading()) {
        topVisibleLinkIndex_ = value;
        return;
    }
    // The range is 0 to count - 1, and just 0 for an empty group; e.g. with 5 links, 9 gives 4 and
    // -3 gives 0.
    value = std::clamp(value, 0, std::max(0, linkCount - 1));
    if (value == topVisibleLinkIndex_) return;
    topVisibleLinkIndex_ = value;
    Changed(false);
    Fire(OnTopVisibleLinkChanged);
}

void TnbNavBarGroup::SetStyle(TnbGroupStyleIndex index, TnbNavBarStyleItem* style) {
    if (styles_[index] == style) return;
    styles_[index] = style;
    // The hosted panel's background repaints itself; the layout does not change.
    if (index != gsControl) Changed(false);
    else if (control_) control_->Invalidate();
}

void TnbNavBarGroup::InitiateAction() {
    for (int i = 0; i < LinkCount(); ++i)
        if (TnbNavBarItem* item = LinkAt(i)->Item()) item->InitiateAction();
}

void TnbNavBarGroup::Loaded() {
    TnbNavBarCustomItem::Loaded();
    // A group read from a stream that no panel has named hosts none.
    if (!control_) useControl_ = showControl_ = false;
    // The index stored while loading goes back through SetSelectedLinkIndex once the base Loaded
    // has run.
    SetSelectedLinkIndex(loadedSelectedLinkIndex_);
}

void TnbNavBarGroup::ReleaseStyle(const TnbNavBarStyleItem* style) {
    // Every slot that refers to the style is cleared, so a style used in several slots leaves no
    // reference behind.
    for (auto*& reference : styles_)
        if (reference == style) reference = nullptr;
}

// ---- items

TnbNavBarItem::~TnbNavBarItem() {
    // Removal notices arrive only once this object is a bare component; the links to it go now,
    // while every group can still tell which item they showed.
    Destroying();
    if (TnbCustomNavBar* bar = Bar()) {
        TnbNavBarGroups& groups = bar->Groups();
        for (int i = 0; i < groups.Count(); ++i) groups.Items(i)->RemoveLinks(this);
    }
}

TlnfComponentCollection* TnbNavBarItem::GetCollectionFromParent(TComponent* parent) {
    auto* bar = dynamic_cast<TnbCustomNavBar*>(parent);
    return bar ? &bar->Items() : nullptr;
}

void TnbNavBarItem::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    Changed(false);
}

void TnbNavBarItem::SetVisible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    Changed(true);
}

void TnbNavBarItem::SetStyle(TnbItemStyleIndex index, TnbNavBarStyleItem* style) {
    if (styles_[index] == style) return;
    styles_[index] = style;
    Changed(false);
}

void TnbNavBarItem::ReleaseStyle(const TnbNavBarStyleItem* style) {
    for (auto*& reference : styles_)
        if (reference == style) reference = nullptr;
}

// ---- collections

TnbNavBarCustomItem* TnbNavBarCustomItems::ItemByCaption(const std::u16string& caption) const {
    // The first item in collection order with an exactly equal caption wins; null when none
    // matches.
    for (int i = 0; i < Count(); ++i) {
        auto* item = static_cast<TnbNavBarCustomItem*>(Items(i));
        if (item->Caption() == caption) return item;
    }
    return nullptr;
}

void TnbNavBarGroups::DoLinksChange(TnbNavBarItemLink* link) {
    // The event is suppressed while the collection is inside an update.
    if (UpdateCount() == 0 && OnLinksChange) OnLinksChange(this, link);
}

// ---- the hosted panel

TnbNavBarGroupControl::TnbNavBarGroupControl(TComponent* owner) : TCustomPanel(owner) {
    SetBevelInner(TPanelBevel::bvNone);
    SetBevelOuter(TPanelBevel::bvNone);
    SetColor(clBtnFace);
    SetDoubleBuffered(true);
    if (ComponentState() & csDesigning) TCustomPanel::SetVisible(false);
    // originalHeight_ starts at the panel's creation height.
    originalHeight_ = Height();
}

TnbNavBarGroupControl::~TnbNavBarGroupControl() {
    Destroying();
    TnbNavBarGroup* group = group_;
    group_ = nullptr;
    // Only a group that still points at this panel is told, so a panel its group has already
    // released changes nothing there.
    if (group && group->control_ == this) group->ControlDestroyed();
}

// Before the panel is linked, the stored groupIndex_ that Loaded uses to find its group is
// reported.
int32_t TnbNavBarGroupControl::GroupIndex() const { return group_ ? group_->Index() : groupIndex_; }

void TnbNavBarGroupControl::SetUseStyle(bool value) {
    if (useStyle_ == value) return;
    useStyle_ = value;
    Invalidate();
}

void TnbNavBarGroupControl::ReportChange() {
    // While AdjustControl holds the lock, bounds and visibility changes are not reported back, so
    // layout done by the bar does not trigger another layout.
    if (!updateLock_ && group_) group_->Changed(true);
}

void TnbNavBarGroupControl::AdjustControl(const TRect& rect, bool visible) {
    // originalHeight_ is restored and the lock released on both the normal and the exception path,
    // so sizing by the bar never replaces the recorded height.
    const int32_t recorded = originalHeight_;
    ++updateLock_;
    try {
        SetVisible(visible);
        SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    } catch (...) {
        --updateLock_;
        originalHeight_ = recorded;
        throw;
    }
    --updateLock_;
    originalHeight_ = recorded;
}

void TnbNavBarGroupControl::SetBounds(int left, int top, int width, int height) {
    originalHeight_ = height;
    // A hidden panel records its height but keeps its bounds, unless the bar sets them under the
    // lock.
    if (Visible() || updateLock_) TCustomPanel::SetBounds(left, top, width, height);
    ReportChange();
}

void TnbNavBarGroupControl::VisibleChanged() {
    TCustomPanel::VisibleChanged();
    ReportChange();
}

void TnbNavBarGroupControl::SetParent(TWinControl* parent) {
    if (parent) {
        // A parent is allowed when it is the group's parent component, or when it is a navigation
        // bar and the panel is loading.
        const bool bar = dynamic_cast<TnbCustomNavBar*>(parent) != nullptr;
        const bool loading = ComponentState() & csLoading;
        if ((!bar || !loading) && (!group_ || group_->GetParentComponent() != parent))
            throw Exception("Invalid the TnbNavBarGroupControl parent or group.");
    }
    TCustomPanel::SetParent(parent);
}

void TnbNavBarGroupControl::Loaded() {
    const bool wasLoading = ComponentState() & csLoading;
    TCustomPanel::Loaded();
    // Only a panel that was loading and has no group links itself, by index, to a group of its
    // parent bar.
    if (!wasLoading || group_) return;
    auto* bar = dynamic_cast<TnbCustomNavBar*>(Parent());
    TnbNavBarGroups* groups = bar ? &bar->Groups() : nullptr;
    // An out-of-range index throws, e.g. groupIndex_ 3 with three groups, as does a group that
    // already has a panel.
    if (!groups || groupIndex_ < 0 || groupIndex_ >= groups->Count() || groups->Items(groupIndex_)->control_)
        throw Exception("Invalid the TnbNavBarGroupControl parent or group.");
    TnbNavBarGroup* group = groups->Items(groupIndex_);
    group->control_ = this;
    group_ = group;
    // A group linked this way is switched to using and showing its panel.
    if (!group->useControl_) group->useControl_ = group->showControl_ = true;
}

void TnbNavBarGroupControl::Paint() {
    auto* bar = group_ ? dynamic_cast<TnbCustomNavBar*>(group_->GetParentComponent()) : nullptr;
    // Without style use, or without a bar as the group's parent, the plain panel painting is used.
    if (!useStyle_ || !bar) {
        TCustomPanel::Paint();
        return;
    }
    TnbNavBarPainter& painter = bar->Painter();
    TnbNavBarGroupViewInfo* info = painter.ViewInfo().GroupViewInfoOf(group_);
    // With no view info for the group, the layout is rebuilt once and looked up again; if it is
    // still missing, nothing is drawn.
    if (!info) {
        painter.Invalidate(doRecreate);
        painter.UpdateLayout();
        info = painter.ViewInfo().GroupViewInfoOf(group_);
    }
    if (!info) return;
    TlnfCanvas canvas(Canvas());
    painter.DrawGroupControlBackground(canvas, ClientRect(), *info);
}
