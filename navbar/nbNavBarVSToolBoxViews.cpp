#include "navbar/nbNavBarVSToolBoxViews.h"

#include "navbar/nbNavBarGraphics.h"

void TnbNavBarVSToolBoxViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    switch (index) {
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(styles.GetStyle(index), clBtnFace); return;
    case dsGroupHeader: SetViewDefaultStyle(styles.GetStyle(index), clBtnFace, clBtnText); return;
    case dsItem: SetViewDefaultStyle(styles.GetStyle(index), clDefault, clBtnText, true); return;
    case dsItemDisabled:
        styles.GetStyle(index).Assign(styles.GetStyle(dsItem));
        styles.GetStyle(index).Font().SetColor(clBtnShadow);
        return;
    default: TnbNavBarBaseViewInfo::ResetDefaultStyle(styles, index);
    }
}

void TnbNavBarVSToolBoxViewInfo::CalculateScrollButtons() {
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    if (!active) return;
    const TRect& caption = active->captionRect;
    const int size = caption.Height();
    auto square = [size](const TRect& at) { return Rect(at.Right + 2, at.Top, at.Right + 2 + size, at.Top + size); };
    if (!(TopScrollButtonState() & sDisabled)) topScrollButtonRect = square(caption);
    if (BottomScrollButtonState() & sDisabled) return;
    TnbNavBarGroupViewInfo* next = nullptr;
    for (int i = 0; i + 1 < GroupCount(); ++i)
        if (&GroupViewInfo(i) == active) next = &GroupViewInfo(i + 1);
    if (next) {
        bottomScrollButtonRect = square(next->captionRect);
    } else {
        const TRect& items = active->itemsRect;
        bottomScrollButtonRect = Rect(items.Right - size, items.Bottom - size, items.Right, items.Bottom);
    }
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarVSToolBoxPainter::CreateViewInfo() {
    return std::make_unique<TnbNavBarVSToolBoxViewInfo>(*this);
}

std::unique_ptr<TnbNavBarLinkViewInfo> TnbNavBarVSToolBoxPainter::CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                                    TnbNavBarItemLink& link, bool captionVisible,
                                                                                    bool imageVisible) {
    return std::make_unique<TnbNavBarVSToolBoxLinkViewInfo>(groupViewInfo, link, captionVisible, imageVisible);
}

const TnbBaseButtonPainter& TnbNavBarVSToolBoxPainter::ButtonPainter() const { return NavBarVSToolBoxButtonPainter(); }

const TnbBaseSelectionPainter& TnbNavBarVSToolBoxPainter::SelectionPainter() const {
    static const TnbNavBarVSToolBoxSelectionPainter painter;
    return painter;
}

void RegisterVSToolBoxViews(TnbNavBarViewsFactory& factory) {
    factory.Register(5, "VSToolBoxView", PainterClassOf<TnbNavBarVSToolBoxPainter>());
}
