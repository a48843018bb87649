// The base and flat views: the active group fills the bar between the other group captions.
#pragma once
#include "navbar/nbNavBarViewsFact.h"

// A view's value for a default style: reset to the plain values, then both back colours (clDefault
// leaves them), the font colour (clDefault leaves it), centred text and bold when asked.
void SetViewDefaultStyle(TnbNavBarDefaultStyle& style, TColor back, TColor font = clDefault, bool centred = false, bool bold = false);

// A view's disabled item style: a copy of its Item style with the given font colour.
void SetDisabledItemStyle(TnbNavBarDefaultStyles& styles, TColor font);

class TnbNavBarBaseViewInfo : public TnbNavBarViewInfo {
public:
    using TnbNavBarViewInfo::TnbNavBarViewInfo;
    // After the general layout the active group grows to fill the client height, never below its
    // minimum; the groups after it move down.
    void CalculateBounds() override;
    int ActiveGroupMinHeight();
    // The active group is the expanded one; activating a group goes through the bar, which may
    // refuse.
    bool GroupExpanded(const TnbNavBarGroup& group) const override;
    void ActivateGroup(TnbNavBarGroup& group) override;
    void MakeLinkVisible(TnbNavBarItemLink& link) override;
};

class TnbNavBarBasePainter : public TnbNavBarPainter {
public:
    using TnbNavBarPainter::TnbNavBarPainter;
    std::string ClassName() const override { return "TnbNavBarBasePainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    const TnbBaseBackgroundPainter& BackgroundPainter() const override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseGroupBackgroundPainter& GroupBackgroundPainter() const override;
    const TnbBaseImagePainter& ImagePainter() const override;
    const TnbBaseScrollButtonsPainter& ScrollButtonsPainter() const override;
    const TnbBaseSelectionPainter& SelectionPainter() const override;
    const TnbBaseDropTargetGroupPainter& DropTargetGroupPainter() const override;
    const TnbBaseDropTargetLinkPainter& DropTargetLinkPainter() const override;
};

class TnbNavBarFlatPainter : public TnbNavBarBasePainter {
public:
    using TnbNavBarBasePainter::TnbNavBarBasePainter;
    std::string ClassName() const override { return "TnbNavBarFlatPainter"; }
    const TnbBaseButtonPainter& ButtonPainter() const override;
};
