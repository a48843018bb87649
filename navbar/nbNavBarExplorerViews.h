// The explorer-bar views: a column of independently expandable groups, each caption with an expand
// sign, that scrolls as a whole through the bar's scroll bar; plain, ultra-flat and with its own
// colour set per Luna scheme.
#pragma once
#include "navbar/nbNavBarBaseViews.h"

class TnbNavBarExplorerBarViewInfo : public TnbNavBarViewInfo {
public:
    using TnbNavBarViewInfo::TnbNavBarViewInfo;
    int ControlBorderWidth() const override { return 1; }
    int CaptionHeightAddOn() const override { return 12; }
    int DefaultSpaceBetweenGroups() const override { return 4; }
    int ExpandSignSize() const override { return 18; }
    int GroupsLeft() const override { return 10; }
    bool ShowsActiveState() const override { return false; }
    bool HasSpecialGroup() const override { return true; }
    bool CaptionImageShown() const override { return true; }
    bool CaptionSignShown() const override { return true; }
    bool IconViewAllowed() const override { return false; }
    bool OwnCaptionFlagHonoured() const override { return true; }
    bool ItemsLaidOut(const TnbNavBarGroup& group) override { return group.Expanded(); }
    bool GroupExpanded(const TnbNavBarGroup& group) const override { return group.Expanded(); }
    // A caption click expands or collapses an expandable group.
    void ActivateGroup(TnbNavBarGroup& group) override;
    void MakeLinkVisible(TnbNavBarItemLink& link) override;
    void MakeGroupVisible(TnbNavBarGroup& group) override;
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;

    // Every visible group, caption and links.
    void CreateInfo() override;
    // The general layout, then the scroll bar over the whole column.
    void CalculateBounds() override;
};

// The colours of one scheme for the advanced explorer bar and the task pane; Luna values under a
// Luna scheme, else values made from the system colours.
struct TnbExplorerColors {
    TColor background1, background2, groupBackground1, groupBackground2, caption1, caption2, specialCaption1, specialCaption2;
    TColor text, textHot, specialText, specialTextHot, sign, signHot, specialSign, specialSignHot, groupBorder;
    // Link text, normal and hot.
    TColor linkText, linkTextHot;
};
TnbExplorerColors AdvExplorerBarColors();
TnbExplorerColors TaskPaneColors();

// A view info whose scheme colours stand in wherever a style colour is clNone.
class TnbNavBarSchemeViewInfo : public TnbNavBarExplorerBarViewInfo {
public:
    using TnbNavBarExplorerBarViewInfo::TnbNavBarExplorerBarViewInfo;
    virtual TnbExplorerColors Colors() const = 0;
    virtual TnbBarStyleGradientMode BackgroundGradient() const = 0;
    TnbNavBarGroupViewInfo::Look BackgroundLook() const override;
};

class TnbNavBarSchemeGroupViewInfo : public TnbNavBarGroupViewInfo {
public:
    using TnbNavBarGroupViewInfo::TnbNavBarGroupViewInfo;
    Look CaptionLook() const override;
    Look BackgroundLook() const override;
    TColor BorderColor() const override;
    TColor SignColor() const override;
    TColor CaptionFontColor() const override;

protected:
    const TnbNavBarSchemeViewInfo& Scheme() const { return static_cast<const TnbNavBarSchemeViewInfo&>(ViewInfo()); }
    bool SchemeCaption() const;
};

class TnbNavBarSchemeLinkViewInfo : public TnbNavBarLinkViewInfo {
public:
    using TnbNavBarLinkViewInfo::TnbNavBarLinkViewInfo;
    TColor FontColor() const override;
};

class TnbNavBarAdvExplorerBarViewInfo : public TnbNavBarSchemeViewInfo {
public:
    using TnbNavBarSchemeViewInfo::TnbNavBarSchemeViewInfo;
    int ExpandSignSize() const override { return 22; }
    TnbExplorerColors Colors() const override { return AdvExplorerBarColors(); }
    TnbBarStyleGradientMode BackgroundGradient() const override { return gmVertical; }
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
};

class TnbNavBarExplorerBarPainter : public TnbNavBarPainter {
public:
    using TnbNavBarPainter::TnbNavBarPainter;
    std::string ClassName() const override { return "TnbNavBarExplorerBarPainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    const TnbBaseBackgroundPainter& BackgroundPainter() const override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseGroupBackgroundPainter& GroupBackgroundPainter() const override;
    const TnbBaseGroupBorderPainter& GroupBorderPainter() const override;
    const TnbBaseImagePainter& ImagePainter() const override;
    const TnbBaseSignPainter& SignPainter() const override;
    const TnbBaseDropTargetGroupPainter& DropTargetGroupPainter() const override;
    const TnbBaseDropTargetLinkPainter& DropTargetLinkPainter() const override;
};

class TnbNavBarUltraFlatExplorerBarPainter : public TnbNavBarExplorerBarPainter {
public:
    using TnbNavBarExplorerBarPainter::TnbNavBarExplorerBarPainter;
    std::string ClassName() const override { return "TnbNavBarUltraFlatExplorerBarPainter"; }
    const TnbBaseSelectionPainter& SelectionPainter() const override;
};

class TnbNavBarAdvExplorerBarPainter : public TnbNavBarExplorerBarPainter {
public:
    using TnbNavBarExplorerBarPainter::TnbNavBarExplorerBarPainter;
    std::string ClassName() const override { return "TnbNavBarAdvExplorerBarPainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarGroupViewInfo> CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                bool captionVisible, bool itemsVisible) override;
    std::unique_ptr<TnbNavBarLinkViewInfo> CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link,
                                                              bool captionVisible, bool imageVisible) override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseSignPainter& SignPainter() const override;
};

void RegisterExplorerViews(TnbNavBarViewsFactory& factory);
