/*
 * Supplies the Office 1 to 3 views: the default styles of the first view, the view-info and
 * link-view-info factories, the shared selection painter of the second, and their registration.
 * Office1's view info sets a few default styles to button-face colours and hands every other index
 * to the base view. Office2 and Office3 derive in turn from Office1's painter, so each keeps what
 * it does not override. RegisterOfficeViews binds each painter class to a number and a name in the
 * views factory.
 */
#include "navbar/nbNavBarOfficeViews.h"

#include "navbar/nbNavBarGraphics.h"

void TnbNavBarOffice1ViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    // Both back colours get the same value, so any gradient between them comes out as one flat
    // colour.
    auto colours = [&style](TColor colour) {
        style.SetBackColor(colour);
        style.SetBackColor2(colour);
    };
    switch (index) {
    case dsBackground: case dsGroupBackground:
        // ResetValues runs first in each case, so only the values set after it differ from the
        // style's reset state.
        style.ResetValues();
        colours(clBtnFace);
        return;
    case dsGroupHeader:
        style.ResetValues();
        colours(clBtnFace);
        style.Font().SetColor(clBtnText);
        style.SetHAlignment(haCenter);
        return;
    case dsItem:
        style.ResetValues();
        style.Font().SetColor(clBtnText);
        style.SetHAlignment(haCenter);
        return;
    // Disabled items take the shared disabled style, with the button shadow as its colour.
    case dsItemDisabled: SetDisabledItemStyle(styles, clBtnShadow); return;
    default:
        // Everything else, the copies of the styles above included, as in the parent view.
        TnbNavBarBaseViewInfo::ResetDefaultStyle(styles, index);
    }
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarOffice1Painter::CreateViewInfo() {
    return std::make_unique<TnbNavBarOffice1ViewInfo>(*this);
}

const TnbBaseButtonPainter& TnbNavBarOffice1Painter::ButtonPainter() const { return NavBarOfficeButtonPainter(); }

const TnbBaseSelectionPainter& TnbNavBarOffice2Painter::SelectionPainter() const {
    // A function-local static: built on the first call, then shared by every Office2 and Office3
    // painter.
    static const TnbNavBarUltraFlatSelectionPainter painter;
    return painter;
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarOffice3Painter::CreateViewInfo() {
    return std::make_unique<TnbNavBarOffice3ViewInfo>(*this);
}

std::unique_ptr<TnbNavBarLinkViewInfo> TnbNavBarOffice3Painter::CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                                  TnbNavBarItemLink& link, bool captionVisible,
                                                                                  bool imageVisible) {
    return std::make_unique<TnbNavBarOffice3LinkViewInfo>(groupViewInfo, link, captionVisible, imageVisible);
}

void RegisterOfficeViews(TnbNavBarViewsFactory& factory) {
    // Each view is registered under its number and name; the factory creates the painter class
    // given here.
    factory.Register(2, "Office1View", PainterClassOf<TnbNavBarOffice1Painter>());
    factory.Register(3, "Office2View", PainterClassOf<TnbNavBarOffice2Painter>());
    factory.Register(4, "Office3View", PainterClassOf<TnbNavBarOffice3Painter>());
}
