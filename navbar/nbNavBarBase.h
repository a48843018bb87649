// The navigation bar's collection bases and the part of the bar that its content model relies on:
// the group and item collections, the selection options and the active group.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "forms/Controls.h"
#include "navbar/lnfClasses.h"

// An item of one of the bar's component collections; moving it clamps the new index.
class TnbNavBarComponentCollectionItem : public TlnfComponentCollectionItem {
public:
    using TlnfComponentCollectionItem::TlnfComponentCollectionItem;
    std::string ClassName() const override { return "TnbNavBarComponentCollectionItem"; }
    virtual void InitiateAction() {}
    void SetIndex(int index) override;
};

class TnbNavBarComponentCollection : public TlnfComponentCollection {
public:
    using TlnfComponentCollection::TlnfComponentCollection;
    std::string ClassName() const override { return "TnbNavBarComponentCollection"; }
    virtual void InitiateActions();
    TnbNavBarComponentCollectionItem* Add();
    TnbNavBarComponentCollectionItem* Items(int index) const;
    // The first item whose component name equals the text exactly.
    TnbNavBarComponentCollectionItem* ItemByName(const std::string& name) const;
};

class TnbNavBarGroup;
class TnbNavBarGroups;
class TnbNavBarItems;
class TnbNavBarStyles;
class TnbNavBarStyleItem;
class TnbNavBarDefaultStyles;
class TnbNavBarViewInfo;
class TnbNavBarLinkViewInfo;
class TnbNavBarPainter;
class TCanvas;

// The bar as its groups and items see it. Groups ask it whether links may be selected, whether
// each group keeps a selection of its own, and which group is active.
class TnbCustomNavBar : public TCustomControl {
public:
    explicit TnbCustomNavBar(TComponent* owner = nullptr);
    ~TnbCustomNavBar() override;
    std::string ClassName() const override { return "TnbCustomNavBar"; }

    TnbNavBarGroups& Groups() const { return *groups_; }
    TnbNavBarItems& Items() const { return *items_; }
    TnbNavBarStyles& Styles() const { return *styles_; }
    TnbNavBarDefaultStyles& DefaultStyles() const { return *defaultStyles_; }
    // Every group and item lets go of a style item that is going away.
    void ReleaseStyle(const TnbNavBarStyleItem* style);
    // Stored default styles keep their values; the others take the view's.
    void Loaded() override;

    bool AllowSelectLinks() const { return allowSelectLinks_; }
    void SetAllowSelectLinks(bool value) { allowSelectLinks_ = value; }
    bool EachGroupHasSelectedLink() const { return eachGroupHasSelectedLink_; }
    void SetEachGroupHasSelectedLink(bool value) { eachGroupHasSelectedLink_ = value; }

    // The active group; when none is set (or it was hidden), the first visible group is taken.
    TnbNavBarGroup* ActiveGroup();
    void SetActiveGroup(TnbNavBarGroup* group) { activeGroup_ = group; }

    TnbNavBarGroup* CreateGroup();

    // The view: its id is clamped to the registered views; a new view brings its own painter and
    // default styles and rebuilds the layout.
    int32_t View() const { return view_; }
    void SetView(int32_t view);
    TnbNavBarPainter& Painter();

    // Custom drawing: a handler that sets handled takes the step over.
    std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TnbNavBarViewInfo& viewInfo, bool& handled)> OnCustomDrawBackground;
    std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TnbNavBarLinkViewInfo& link, bool& handled)> OnCustomDrawLink;

    bool ShowGroupCaptions() const { return showGroupCaptions_; }
    void SetShowGroupCaptions(bool value) { showGroupCaptions_ = value; }
    int SpaceBetweenGroups() const { return spaceBetweenGroups_; }
    void SetSpaceBetweenGroups(int value) { spaceBetweenGroups_ = value < 0 ? 0 : value; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TnbNavBarGroups> groups_;
    std::unique_ptr<TnbNavBarItems> items_;
    std::unique_ptr<TnbNavBarStyles> styles_;
    std::unique_ptr<TnbNavBarDefaultStyles> defaultStyles_;
    std::unique_ptr<TnbNavBarPainter> painter_;
    int32_t view_ = 0;
    TnbNavBarGroup* activeGroup_ = nullptr;
    bool allowSelectLinks_ = false;
    bool eachGroupHasSelectedLink_ = false;
    bool showGroupCaptions_ = true;
    int spaceBetweenGroups_ = 0;
};
