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

// The explorer bar in the shell's own style. This platform has no shell style module, so its
// bitmaps, fonts and colours are never there and the view draws as the plain explorer bar.
class TnbNavBarXPExplorerBarPainter : public TnbNavBarExplorerBarPainter {
public:
    using TnbNavBarExplorerBarPainter::TnbNavBarExplorerBarPainter;
    std::string ClassName() const override { return "TnbNavBarXPExplorerBarPainter"; }
};

void RegisterXPViews(TnbNavBarViewsFactory& factory);
