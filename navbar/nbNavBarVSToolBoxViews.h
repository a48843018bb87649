// The tool-box view: flat captions with the scroll buttons in them, small links hit by their whole
// rectangle.
#pragma once
#include "navbar/nbNavBarBaseViews.h"

class TnbNavBarVSToolBoxViewInfo : public TnbNavBarBaseViewInfo {
public:
    using TnbNavBarBaseViewInfo::TnbNavBarBaseViewInfo;
    int CaptionHeightAddOn() const override { return 4; }
    int DefaultSpaceBetweenGroups() const override { return 1; }
    int LinksAreaMargin() const override { return 2; }
    bool LinkLargeImagesAllowed() const override { return false; }
    bool WholeRectLinkHit() const override { return true; }
    bool CaptionButtonRoom() const override { return true; }
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
    // The top button at the right end of the active group's caption, the bottom one in the next
    // group's caption (or at the bottom of the active group when it is the last).
    void CalculateScrollButtons() override;
    // A link's hint is the link itself: its hint (or caption) over its selection rectangle,
    // widened to the whole caption when the caption is cut.
    std::u16string HintText(const TPoint& p) const override;
    TRect HintRect(const TPoint& p, const std::u16string& text) const override;
};

class TnbNavBarVSToolBoxLinkViewInfo : public TnbNavBarLinkViewInfo {
public:
    using TnbNavBarLinkViewInfo::TnbNavBarLinkViewInfo;
    TRect SelectionRect() const override { return Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1); }
};

class TnbNavBarVSToolBoxPainter : public TnbNavBarFlatPainter {
public:
    using TnbNavBarFlatPainter::TnbNavBarFlatPainter;
    std::string ClassName() const override { return "TnbNavBarVSToolBoxPainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarLinkViewInfo> CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link,
                                                              bool captionVisible, bool imageVisible) override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseSelectionPainter& SelectionPainter() const override;
    // The hot link's hint shows the link as it is drawn, hot.
    void DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) override;
};

void RegisterVSToolBoxViews(TnbNavBarViewsFactory& factory);
