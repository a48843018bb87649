#include "navbar/nbNavBarXPViews.h"

#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbOffice11.h"

void TnbNavBarXP1ViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    switch (index) {
    case dsBackground: SetViewDefaultStyle(styles.GetStyle(index), clAppWorkSpace); return;
    case dsGroupBackground: SetViewDefaultStyle(styles.GetStyle(index), clNone); return;
    case dsGroupHeader: SetViewDefaultStyle(styles.GetStyle(index), clNone, clCaptionText, true); return;
    case dsItem: SetViewDefaultStyle(styles.GetStyle(index), clDefault, clBtnText, true); return;
    case dsItemDisabled: SetDisabledItemStyle(styles, clBtnShadow); return;
    default: TnbNavBarBaseViewInfo::ResetDefaultStyle(styles, index);
    }
}

TnbNavBarGroupViewInfo::Look TnbNavBarXP1GroupViewInfo::CaptionLook() const {
    Look look = TnbNavBarGroupViewInfo::CaptionLook();
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const bool hot = State() & sHotTracked;
    look.color1 = clActiveCaption;
    look.color2 = hot ? clActiveCaption : ScaleColor(clActiveCaption, 60);
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmHorizontal;
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarXP1GroupViewInfo::BackgroundLook() const {
    Look look = TnbNavBarGroupViewInfo::BackgroundLook();
    if (look.color1 != clNone && look.color2 != clNone) return look;
    look.color1 = FadeColor(clInactiveCaption, 40);
    look.color2 = clInactiveCaption;
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmHorizontal;
    return look;
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarXP1Painter::CreateViewInfo() { return std::make_unique<TnbNavBarXP1ViewInfo>(*this); }

std::unique_ptr<TnbNavBarGroupViewInfo> TnbNavBarXP1Painter::CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                                bool captionVisible, bool itemsVisible) {
    return std::make_unique<TnbNavBarXP1GroupViewInfo>(viewInfo, group, captionVisible, itemsVisible);
}

namespace {
const TnbNavBarXPScrollButtonsPainter& XPScrollButtons() {
    static const TnbNavBarXPScrollButtonsPainter painter;
    return painter;
}
const TnbNavBarXPSelectionPainter& XPSelection() {
    static const TnbNavBarXPSelectionPainter painter;
    return painter;
}
// The themed tab body for group backgrounds, without erasing.
class TnbNavBarXPGroupBackgroundPainter : public TnbBaseGroupBackgroundPainter {
protected:
    void DoDrawBackground(TlnfCanvas& canvas, const TRect& rect, TPicture* picture, TColor color1, TColor color2, uint8_t alpha1,
                          uint8_t alpha2, TnbBarStyleGradientMode mode) const override {
        static const TnbNavBarXPBackgroundPainter background;
        background.DrawBackground(canvas, rect, picture, false, clNone, color1, color2, alpha1, alpha2, mode);
    }
};
}  // namespace

const TnbBaseScrollButtonsPainter& TnbNavBarXP1Painter::ScrollButtonsPainter() const { return XPScrollButtons(); }
const TnbBaseSelectionPainter& TnbNavBarXP1Painter::SelectionPainter() const { return XPSelection(); }

void TnbNavBarXP1Painter::DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    const TnbNavBarGroupViewInfo::Look look = group.CaptionLook();
    const bool hot = group.State() & sHotTracked;
    const TColor top = FadeColor(look.color1, 40);
    const TColor bottom = hot ? FadeColor(look.color1, 80) : look.color1;
    ButtonPainter().DrawButton(canvas, group.captionRect, look.image, top, bottom, look.alpha1, look.alpha2, look.mode,
                               group.CaptionFrameColor(), group.State());
}

const TnbBaseBackgroundPainter& TnbNavBarXP2Painter::BackgroundPainter() const {
    static const TnbNavBarXPBackgroundPainter painter;
    return painter;
}
const TnbBaseButtonPainter& TnbNavBarXP2Painter::ButtonPainter() const {
    static const TnbNavBarXPButtonPainter painter;
    return painter;
}
const TnbBaseGroupBackgroundPainter& TnbNavBarXP2Painter::GroupBackgroundPainter() const {
    static const TnbNavBarXPGroupBackgroundPainter painter;
    return painter;
}
const TnbBaseScrollButtonsPainter& TnbNavBarXP2Painter::ScrollButtonsPainter() const { return XPScrollButtons(); }
const TnbBaseSelectionPainter& TnbNavBarXP2Painter::SelectionPainter() const { return XPSelection(); }

void RegisterXPViews(TnbNavBarViewsFactory& factory) {
    factory.Register(6, "XP1View", PainterClassOf<TnbNavBarXP1Painter>());
    factory.Register(7, "XP2View", PainterClassOf<TnbNavBarXP2Painter>());
    factory.Register(11, "XPExplorerBarView", PainterClassOf<TnbNavBarXPExplorerBarPainter>());
}
