// The navigation bar's content: groups, items and the links through which a group shows items.
// An item exists once in the bar and may be linked into any number of groups; a link always
// refers back to its item for caption, images, enabled state and click handler.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "forms/ExtCtrls.h"
#include "navbar/nbNavBarBase.h"

class TnbNavBarGroup;
class TnbNavBarGroupControl;
class TnbNavBarItem;
class TnbNavBarItemLinks;
class TnbNavBarStyleItem;

// Common base of groups and items: caption, hint, the two image indexes and the click handler.
class TnbNavBarCustomItem : public TnbNavBarComponentCollectionItem {
public:
    explicit TnbNavBarCustomItem(TComponent* owner = nullptr) : TnbNavBarComponentCollectionItem(owner) {}
    std::string ClassName() const override { return "TnbNavBarCustomItem"; }

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& value);
    const std::u16string& Hint() const { return hint_; }
    void SetHint(const std::u16string& value) { hint_ = value; }
    int32_t LargeImageIndex() const { return largeImageIndex_; }
    void SetLargeImageIndex(int32_t value);
    int32_t SmallImageIndex() const { return smallImageIndex_; }
    void SetSmallImageIndex(int32_t value);

    // Renames the component; outside loading, a caption that equalled the old name follows it.
    void Rename(const std::string& newName);
    // Clears every style reference to a style item that is going away.
    virtual void ReleaseStyle(const TnbNavBarStyleItem* style) { (void)style; }

    TNotifyEvent OnClick;

protected:
    TnbCustomNavBar* Bar() const { return dynamic_cast<TnbCustomNavBar*>(GetParentComponent()); }
    bool IsLoading() const { return ComponentState() & csLoading; }

private:
    std::u16string caption_;
    std::u16string hint_;
    int32_t largeImageIndex_ = -1;
    int32_t smallImageIndex_ = -1;
};

class TnbNavBarItemLink : public TCollectionItem {
public:
    explicit TnbNavBarItemLink(TCollection* collection = nullptr);
    ~TnbNavBarItemLink() override;
    std::string ClassName() const override { return "TnbNavBarItemLink"; }

    TnbNavBarItem* Item() const { return item_; }
    void SetItem(TnbNavBarItem* item) { item_ = item; }
    TnbNavBarGroup* Group() const;
    bool Selected() const;
    void SetSelected(bool value);
    void InitiateAction() {}

private:
    TnbNavBarItem* item_ = nullptr;
};

class TnbNavBarItemLinks : public TOwnedCollection {
public:
    explicit TnbNavBarItemLinks(TnbNavBarGroup* group);
    std::string ClassName() const override { return "TnbNavBarItemLinks"; }
    TnbNavBarGroup* Group() const { return group_; }
    TnbNavBarItemLink* Add() { return static_cast<TnbNavBarItemLink*>(TCollection::Add()); }
    TnbNavBarItemLink* Items(int index) const { return static_cast<TnbNavBarItemLink*>(TCollection::Items(index)); }

protected:
    void Update(TCollectionItem* item) override;

private:
    TnbNavBarGroup* group_;
};

// The eight style references of a group, in the order of its style properties.
enum TnbGroupStyleIndex : int {
    gsBackground, gsControl, gsHeader, gsHeaderActive, gsHeaderActiveHotTracked, gsHeaderActivePressed,
    gsHeaderHotTracked, gsHeaderPressed, gsGroupStyleCount
};

class TnbNavBarGroup : public TnbNavBarCustomItem {
public:
    explicit TnbNavBarGroup(TComponent* owner = nullptr);
    ~TnbNavBarGroup() override;
    std::string ClassName() const override { return "TnbNavBarGroup"; }

    TnbNavBarItemLinks& Links() const { return *links_; }
    int LinkCount() const { return links_->Count(); }
    TnbNavBarItemLink* LinkAt(int index) const { return links_->Items(index); }
    TnbNavBarItemLink* CreateLink(TnbNavBarItem* item);
    void RemoveLink(int index);
    void RemoveLinks(const TnbNavBarItem* item);
    void ClearLinks();
    // A link was created in (or, with removing, is being removed from) this group.
    void LinksChanged(TnbNavBarItemLink* link, bool removing = false);

    bool Expandable() const { return expandable_; }
    void SetExpandable(bool value) { expandable_ = value; }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool value);
    bool LinksUseSmallImages() const { return linksUseSmallImages_; }
    void SetLinksUseSmallImages(bool value) { SetAndReport(linksUseSmallImages_, value); }
    bool ShowAsIconView() const { return showAsIconView_; }
    void SetShowAsIconView(bool value) { SetAndReport(showAsIconView_, value); }
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value) { SetAndReport(showCaption_, value); }
    bool ShowExpandButton() const { return showExpandButton_; }
    void SetShowExpandButton(bool value) { SetAndReport(showExpandButton_, value); }
    bool UseSmallImages() const { return useSmallImages_; }
    void SetUseSmallImages(bool value) { SetAndReport(useSmallImages_, value); }
    bool ShowControl() const { return showControl_; }
    void SetShowControl(bool value);
    bool UseControl() const { return useControl_; }
    void SetUseControl(bool value);
    // The panel the group hosts in place of its links, or none.
    TnbNavBarGroupControl* Control() const { return control_; }
    virtual void CreateControl();
    virtual void DestroyControl();
    // Takes a panel that already sits on the group's bar; ReleaseControl lets it go unfreed.
    virtual void AcceptControl(TnbNavBarGroupControl* control);
    virtual void ReleaseControl();
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    int32_t SelectedLinkIndex() const;
    void SetSelectedLinkIndex(int32_t index);
    TnbNavBarItemLink* SelectedLink() const { return selectedLink_; }
    int32_t TopVisibleLinkIndex() const { return topVisibleLinkIndex_; }
    void SetTopVisibleLinkIndex(int32_t value);

    TnbNavBarStyleItem* Style(TnbGroupStyleIndex index) const { return styles_[index]; }
    void SetStyle(TnbGroupStyleIndex index, TnbNavBarStyleItem* style);

    void InitiateAction() override;
    void Loaded() override;
    void ReleaseStyle(const TnbNavBarStyleItem* style) override;

    TNotifyEvent OnCollapsed, OnExpanded, OnSelectedLinkChanged, OnTopVisibleLinkChanged;

protected:
    TlnfComponentCollection* GetCollectionFromParent(TComponent* parent) override;

private:
    friend class TnbNavBarItemLink;
    friend class TnbNavBarGroupControl;
    // The hosted panel is going away on its own: the group stops using one.
    void ControlDestroyed();
    void SetAndReport(bool& field, bool value);
    void ClampTopVisibleLinkIndex(int32_t value, int linkCount);
    void Fire(const TNotifyEvent& event) { if (event) event(this); }

    TnbNavBarGroupControl* control_ = nullptr;
    std::unique_ptr<TnbNavBarItemLinks> links_;
    bool expandable_ = true;
    bool expanded_ = true;
    bool linksUseSmallImages_ = true;
    int32_t loadedSelectedLinkIndex_ = -1;
    TnbNavBarItemLink* selectedLink_ = nullptr;
    bool showAsIconView_ = false;
    bool showControl_ = false;
    bool showCaption_ = true;
    bool showExpandButton_ = true;
    TnbNavBarStyleItem* styles_[gsGroupStyleCount] = {};
    int32_t topVisibleLinkIndex_ = 0;
    bool useControl_ = false;
    bool useSmallImages_ = true;
    bool visible_ = true;
};

// The four style references of an item.
enum TnbItemStyleIndex : int { isStyle, isDisabled, isHotTracked, isPressed, isItemStyleCount };

class TnbNavBarItem : public TnbNavBarCustomItem {
public:
    explicit TnbNavBarItem(TComponent* owner = nullptr) : TnbNavBarCustomItem(owner) {}
    ~TnbNavBarItem() override;
    std::string ClassName() const override { return "TnbNavBarItem"; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    TnbNavBarStyleItem* Style(TnbItemStyleIndex index) const { return styles_[index]; }
    void SetStyle(TnbItemStyleIndex index, TnbNavBarStyleItem* style);
    void ReleaseStyle(const TnbNavBarStyleItem* style) override;

protected:
    TlnfComponentCollection* GetCollectionFromParent(TComponent* parent) override;

private:
    bool enabled_ = true;
    TnbNavBarStyleItem* styles_[isItemStyleCount] = {};
    bool visible_ = true;
};

class TnbNavBarCustomItems : public TnbNavBarComponentCollection {
public:
    using TnbNavBarComponentCollection::TnbNavBarComponentCollection;
    std::string ClassName() const override { return "TnbNavBarCustomItems"; }
    // The first item whose caption equals the text exactly.
    TnbNavBarCustomItem* ItemByCaption(const std::u16string& caption) const;
};

class TnbNavBarGroups : public TnbNavBarCustomItems {
public:
    using TLinksChangeEvent = std::function<void(TObject* sender, TnbNavBarItemLink* link)>;
    explicit TnbNavBarGroups(TComponent* bar) : TnbNavBarCustomItems(bar, ItemClassOf<TnbNavBarGroup>()) {}
    std::string ClassName() const override { return "TnbNavBarGroups"; }
    TnbNavBarGroup* Add() { return static_cast<TnbNavBarGroup*>(TnbNavBarCustomItems::Add()); }
    TnbNavBarGroup* Items(int index) const { return static_cast<TnbNavBarGroup*>(TnbNavBarCustomItems::Items(index)); }
    void DoLinksChange(TnbNavBarItemLink* link);
    TLinksChangeEvent OnLinksChange;
};

class TnbNavBarItems : public TnbNavBarCustomItems {
public:
    explicit TnbNavBarItems(TComponent* bar) : TnbNavBarCustomItems(bar, ItemClassOf<TnbNavBarItem>()) {}
    std::string ClassName() const override { return "TnbNavBarItems"; }
    TnbNavBarItem* Add() { return static_cast<TnbNavBarItem*>(TnbNavBarCustomItems::Add()); }
    TnbNavBarItem* Items(int index) const { return static_cast<TnbNavBarItem*>(TnbNavBarCustomItems::Items(index)); }
};

// The panel a group hosts in its client area instead of links. The layout shows it over the
// group's items area and hides it otherwise; its own height, as last set from outside, is kept as
// the recorded height that the layout gives the group.
class TnbNavBarGroupControl : public TCustomPanel {
public:
    explicit TnbNavBarGroupControl(TComponent* owner = nullptr);
    ~TnbNavBarGroupControl() override;
    std::string ClassName() const override { return "TnbNavBarGroupControl"; }

    TnbNavBarGroup* Group() const { return group_; }
    // The group's index in its bar; while loading, the index read for the panel (-1: none).
    int32_t GroupIndex() const;
    void SetGroupIndex(int32_t value) { groupIndex_ = value; }
    int32_t OriginalHeight() const { return originalHeight_; }
    void SetOriginalHeight(int32_t value) { originalHeight_ = value; }
    // Paints the background through the bar's painter in the group's control style.
    bool UseStyle() const { return useStyle_; }
    void SetUseStyle(bool value);

    // Shows or hides the panel over rect for the layout; the recorded height stays as it was.
    virtual void AdjustControl(const TRect& rect, bool visible);
    // Records the height; the bounds apply only while the panel is shown (or placed by the layout).
    void SetBounds(int left, int top, int width, int height) override;
    // Only the bar of the panel's group may hold it (any bar while loading).
    void SetParent(TWinControl* parent) override;
    // A panel read from a form ties itself to the group at its stored index.
    void Loaded() override;

protected:
    void Paint() override;
    void VisibleChanged() override;

private:
    friend class TnbNavBarGroup;
    void ReportChange();
    TnbNavBarGroup* group_ = nullptr;
    int32_t groupIndex_ = -1;
    int32_t originalHeight_ = 0;
    int updateLock_ = 0;
    bool useStyle_ = false;
};
