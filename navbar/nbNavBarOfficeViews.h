// The three Office views: Office buttons on a button-face background, then an ultra-flat
// selection, then large links with room around them that are hit by their whole rectangle.
#pragma once
#include "navbar/nbNavBarBaseViews.h"

class TnbNavBarOffice1ViewInfo : public TnbNavBarBaseViewInfo {
public:
    using TnbNavBarBaseViewInfo::TnbNavBarBaseViewInfo;
    int CaptionHeightAddOn() const override { return 8; }
    int DefaultSpaceBetweenGroups() const override { return 1; }
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
};

class TnbNavBarOffice3ViewInfo : public TnbNavBarOffice1ViewInfo {
public:
    using TnbNavBarOffice1ViewInfo::TnbNavBarOffice1ViewInfo;
    int LargeLinkVerticalMargin() const override { return 16; }
    bool WholeRectLinkHit() const override { return true; }
};

// A link whose selection frame is its own rectangle shrunk by one pixel.
class TnbNavBarOffice3LinkViewInfo : public TnbNavBarLinkViewInfo {
public:
    using TnbNavBarLinkViewInfo::TnbNavBarLinkViewInfo;
    TRect SelectionRect() const override { return Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1); }
};

class TnbNavBarOffice1Painter : public TnbNavBarBasePainter {
public:
    using TnbNavBarBasePainter::TnbNavBarBasePainter;
    std::string ClassName() const override { return "TnbNavBarOffice1Painter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
};

class TnbNavBarOffice2Painter : public TnbNavBarOffice1Painter {
public:
    using TnbNavBarOffice1Painter::TnbNavBarOffice1Painter;
    std::string ClassName() const override { return "TnbNavBarOffice2Painter"; }
    const TnbBaseSelectionPainter& SelectionPainter() const override;
};

class TnbNavBarOffice3Painter : public TnbNavBarOffice2Painter {
public:
    using TnbNavBarOffice2Painter::TnbNavBarOffice2Painter;
    std::string ClassName() const override { return "TnbNavBarOffice3Painter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarLinkViewInfo> CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link,
                                                              bool captionVisible, bool imageVisible) override;
};
