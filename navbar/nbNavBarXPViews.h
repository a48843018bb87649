// The XP views: the flat view with themed scroll buttons and selections and caption colours from
// the window caption colours, and the Office view drawn through the visual style where there is
// one. Without a visual style each themed painter falls back to its unthemed parent.
#pragma once
#include "navbar/nbNavBarExplorerViews.h"
#include "navbar/nbNavBarOfficeViews.h"

class TnbNavBarXP1ViewInfo : public TnbNavBarBaseViewInfo {
public:
    using TnbNavBarBaseViewInfo::TnbNavBarBaseViewInfo;
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
};

// Caption and background in the window caption colours where the styles say clNone.
class TnbNavBarXP1GroupViewInfo : public TnbNavBarGroupViewInfo {
public:
    using TnbNavBarGroupViewInfo::TnbNavBarGroupViewInfo;
    Look CaptionLook() const override;
    Look BackgroundLook() const override;
};

class TnbNavBarXP1Painter : public TnbNavBarFlatPainter {
public:
    using TnbNavBarFlatPainter::TnbNavBarFlatPainter;
    std::string ClassName() const override { return "TnbNavBarXP1Painter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarGroupViewInfo> CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                bool captionVisible, bool itemsVisible) override;
    const TnbBaseScrollButtonsPainter& ScrollButtonsPainter() const override;
    const TnbBaseSelectionPainter& SelectionPainter() const override;
    // The button face from the caption colour: lighter above, the plain or lighter colour below.
    void DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) override;
};

class TnbNavBarXP2Painter : public TnbNavBarOffice1Painter {
public:
    using TnbNavBarOffice1Painter::TnbNavBarOffice1Painter;
    std::string ClassName() const override { return "TnbNavBarXP2Painter"; }
    const TnbBaseBackgroundPainter& BackgroundPainter() const override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseGroupBackgroundPainter& GroupBackgroundPainter() const override;
    const TnbBaseScrollButtonsPainter& ScrollButtonsPainter() const override;
    const TnbBaseSelectionPainter& SelectionPainter() const override;
};

// The explorer bar in the shell's own style: while the visual style's "ExplorerBar" class is open,
// the theme's colours, the shell style's pictures for background, captions and signs, and its
// fonts; otherwise the plain explorer bar, with the caption border of the shell's style sheet.
class TnbNavBarXPExplorerBarViewInfo : public TnbNavBarExplorerBarViewInfo {
public:
    explicit TnbNavBarXPExplorerBarViewInfo(TnbNavBarPainter& painter);
    ~TnbNavBarXPExplorerBarViewInfo() override;
    int ExpandSignSize() const override;
    TnbNavBarGroupViewInfo::Look BackgroundLook() const override;
    void RefreshColors() override;
};

class TnbNavBarXPExplorerBarGroupViewInfo : public TnbNavBarGroupViewInfo {
public:
    using TnbNavBarGroupViewInfo::TnbNavBarGroupViewInfo;
    Look CaptionLook() const override;
    Look BackgroundLook() const override;
    TColor BorderColor() const override;
    void AdjustCaptionFont(TFont& font) const override;
};

class TnbNavBarXPExplorerBarLinkViewInfo : public TnbNavBarLinkViewInfo {
public:
    using TnbNavBarLinkViewInfo::TnbNavBarLinkViewInfo;
    void AdjustFont(TFont& font) const override;
};

class TnbNavBarXPExplorerBarPainter : public TnbNavBarExplorerBarPainter {
public:
    using TnbNavBarExplorerBarPainter::TnbNavBarExplorerBarPainter;
    std::string ClassName() const override { return "TnbNavBarXPExplorerBarPainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarGroupViewInfo> CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                bool captionVisible, bool itemsVisible) override;
    std::unique_ptr<TnbNavBarLinkViewInfo> CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link,
                                                              bool captionVisible, bool imageVisible) override;
    const TnbBaseBackgroundPainter& BackgroundPainter() const override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseSignPainter& SignPainter() const override;
};

void RegisterXPViews(TnbNavBarViewsFactory& factory);
