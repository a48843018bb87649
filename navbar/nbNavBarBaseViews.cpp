/*
 * Sets up the default styles of the base and flat navigation bar views, lays out their groups, and
 * supplies the painter objects they draw with. CalculateBounds runs the general layout first. It
 * then grows the active group into the spare client height, shifts the groups below it, and places
 * the scroll buttons and controls last. The flat painter differs from the base painter only in its
 * button painter, and RegisterBaseViews puts both in the views factory under indices 0 and 1.
 */
#include "navbar/nbNavBarBaseViews.h"

#include <algorithm>
#include "navbar/nbNavBarGraphics.h"

void SetViewDefaultStyle(TnbNavBarDefaultStyle& style, TColor back, TColor font, bool centred, bool bold) {
    style.ResetValues();
    if (back != clDefault) {
        style.SetBackColor(back);
        style.SetBackColor2(back);
    }
    if (font != clDefault) style.Font().SetColor(font);
    if (centred) style.SetHAlignment(haCenter);
    if (bold) style.Font().SetStyle(style.Font().Style() | fsBold);
}

void SetDisabledItemStyle(TnbNavBarDefaultStyles& styles, TColor font) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(dsItemDisabled);
    style.Assign(styles.GetStyle(dsItem));
    style.Font().SetColor(font);
}

int TnbNavBarBaseViewInfo::ActiveGroupMinHeight() {
    // The floor leaves room for two scroll buttons and three gaps; e.g. button height 16 and
    // offset 4 give 2*16 + 3*4 = 44.
    int minimum = 2 * ScrollButtonHeight() + 3 * ScrollButtonVerticalOffset();
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    if (!active) return minimum;
    const TnbNavBarGroup& group = active->Group();
    const int top = group.TopVisibleLinkIndex();
    // Only a valid top link index counts; the minimum then rises to fit that link plus the links
    // area margin, e.g. margin 10 and link height 40 give 50, which beats 44.
    if (top >= 0 && top < group.LinkCount())
        if (TnbNavBarLinkViewInfo* link = active->LinkViewInfoOf(group.LinkAt(top)))
            minimum = std::max(minimum, LinksAreaMargin() + link->rect.Height());
    return minimum;
}

void TnbNavBarBaseViewInfo::CalculateBounds() {
    TnbNavBarViewInfo::CalculateBounds();
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    if (!active || GroupCount() == 0) {
        AdjustControls();
        return;
    }
    // extra is the unused height below the last group; it is negative when the groups overflow the
    // client area.
    int extra = Bar().ClientHeight() - GroupViewInfo(GroupCount() - 1).rect.Bottom;
    const int minimum = ActiveGroupMinHeight();
    // Shrinking stops at the minimum: with items height 30, extra -20 and minimum 44, extra
    // becomes 44 - 30 = 14, so the bar may overflow instead.
    if (active->itemsRect.Height() + extra < minimum) extra = minimum - active->itemsRect.Height();
    active->Grow(0, extra);
    bool after = false;
    // The flag is set after the offset test, so the active group itself is grown but not moved,
    // and only the groups after it shift.
    for (int i = 0; i < GroupCount(); ++i) {
        if (after) GroupViewInfo(i).Offset(0, extra);
        if (&GroupViewInfo(i) == active) after = true;
    }
    CalculateScrollButtons();
    AdjustControls();
}

bool TnbNavBarBaseViewInfo::GroupExpanded(const TnbNavBarGroup& group) const { return &group == Bar().ActiveGroup(); }

void TnbNavBarBaseViewInfo::ActivateGroup(TnbNavBarGroup& group) { Bar().SetActiveGroup(&group); }

void TnbNavBarBaseViewInfo::MakeLinkVisible(TnbNavBarItemLink& link) {
    TnbNavBarGroup* group = link.Group();
    if (!group) return;
    // A different group is made active first, and the view info is rebuilt and measured for it
    // right away.
    if (group != Bar().ActiveGroup()) {
        Bar().SetActiveGroup(group);
        CreateInfo();
        CalculateBounds();
    }
    group->SetTopVisibleLinkIndex(link.Index());
    // Changing the top index alone is not enough; the recreate request makes the bar rebuild its
    // layout for the scrolled group.
    Bar().LayoutChanged(doRecreate);
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarBasePainter::CreateViewInfo() { return std::make_unique<TnbNavBarBaseViewInfo>(*this); }

const TnbBaseBackgroundPainter& TnbNavBarBasePainter::BackgroundPainter() const { return TnbNavBarBackgroundPainter::Instance(); }
const TnbBaseButtonPainter& TnbNavBarBasePainter::ButtonPainter() const { return NavBarButtonPainter(); }
const TnbBaseGroupBackgroundPainter& TnbNavBarBasePainter::GroupBackgroundPainter() const {
    return TnbNavBarGroupBackgroundPainter::Instance();
}
const TnbBaseImagePainter& TnbNavBarBasePainter::ImagePainter() const {
    // A function-local static, built on first use and shared by every painter of this class and
    // its flat subclass.
    static const TnbNavBarImagePainter painter;
    return painter;
}
const TnbBaseScrollButtonsPainter& TnbNavBarBasePainter::ScrollButtonsPainter() const {
    return TnbNavBarScrollButtonsPainter::Instance();
}
const TnbBaseSelectionPainter& TnbNavBarBasePainter::SelectionPainter() const { return TnbNavBarSelectionPainter::Instance(); }

const TnbBaseDropTargetGroupPainter& TnbNavBarBasePainter::DropTargetGroupPainter() const {
    static const TnbNavBarDropTargetGroupPainter painter;
    return painter;
}
const TnbBaseDropTargetLinkPainter& TnbNavBarBasePainter::DropTargetLinkPainter() const {
    return TnbNavBarDropTargetLinkPainter::Instance();
}

const TnbBaseButtonPainter& TnbNavBarFlatPainter::ButtonPainter() const { return NavBarFlatButtonPainter(); }

void RegisterBaseViews(TnbNavBarViewsFactory& factory) {
    factory.Register(0, "BaseView", PainterClassOf<TnbNavBarBasePainter>());
    factory.Register(1, "FlatView", PainterClassOf<TnbNavBarFlatPainter>());
}
