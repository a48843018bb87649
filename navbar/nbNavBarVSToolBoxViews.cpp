/*
 * Provides the tool-box view: its view info sets some default styles of its own, places the scroll
 * buttons by the captions and makes the hint of a hovered link the link itself. The painter makes
 * that view info and its link view info, whose selection rectangle is one pixel inside the link's,
 * and draws the hint by redrawing the hot link shifted to the hint's origin. HintRect sizes that
 * hint from the same selection rectangle DrawHint starts at. RegisterVSToolBoxViews adds the
 * painter to the views factory under the number 5.
 */
#include "navbar/nbNavBarVSToolBoxViews.h"

#include <algorithm>
#include "forms/ImgList.h"
#include "graphics/Text.h"
#include "navbar/nbNavBarGraphics.h"
#include "rtl/SysUtils.h"

void TnbNavBarVSToolBoxViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    switch (index) {
    // Indexes not listed here take the base view's values.
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(styles.GetStyle(index), clBtnFace); return;
    case dsGroupHeader: SetViewDefaultStyle(styles.GetStyle(index), clBtnFace, clBtnText); return;
    case dsItem: SetViewDefaultStyle(styles.GetStyle(index), clDefault, clBtnText, true); return;
    case dsItemDisabled: SetDisabledItemStyle(styles, clBtnShadow); return;
    default: TnbNavBarBaseViewInfo::ResetDefaultStyle(styles, index);
    }
}

void TnbNavBarVSToolBoxViewInfo::CalculateScrollButtons() {
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    if (!active) return;
    const TRect& caption = active->captionRect;
    // Both buttons are squares as tall as the active caption.
    const int size = caption.Height();
    // The square sits 2 pixels right of the given rectangle, top-aligned: Right 100, Top 20 and
    // size 18 give (102, 20, 120, 38).
    auto square = [size](const TRect& at) { return Rect(at.Right + 2, at.Top, at.Right + 2 + size, at.Top + size); };
    // A disabled button's rectangle is not assigned, so it keeps whatever value it held.
    if (!(TopScrollButtonState() & sDisabled)) topScrollButtonRect = square(caption);
    if (BottomScrollButtonState() & sDisabled) return;
    TnbNavBarGroupViewInfo* next = nullptr;
    // The bound stops before the last group, so when the active group is last, next stays null.
    for (int i = 0; i + 1 < GroupCount(); ++i)
        if (&GroupViewInfo(i) == active) next = &GroupViewInfo(i + 1);
    if (next) {
        bottomScrollButtonRect = square(next->captionRect);
    } else {
        const TRect& items = active->itemsRect;
        // The square fills the items area's bottom-right corner: Right 150, Bottom 300 and size 18
        // give (132, 282, 150, 300).
        bottomScrollButtonRect = Rect(items.Right - size, items.Bottom - size, items.Right, items.Bottom);
    }
}

std::u16string TnbNavBarVSToolBoxViewInfo::HintText(const TPoint& p) const {
    // Group captions keep the base view's hint.
    if (GroupAtCaption(p)) return TnbNavBarBaseViewInfo::HintText(p);
    TnbNavBarItemLink* link = LinkAtSelectablePoint(p);
    if (!link) return {};
    std::u16string text = link->Item()->Hint();
    if (text.empty()) text = link->Item()->Caption();
    // The handler may replace the text before it is shortened.
    if (Bar().OnGetLinkHint) Bar().OnGetLinkHint(&Bar(), link, text);
    return GetShortHint(text);
}

TRect TnbNavBarVSToolBoxViewInfo::HintRect(const TPoint& p, const std::u16string& text) const {
    TnbNavBarLinkViewInfo* link = SelectableLinkViewInfoAt(p);
    if (GroupAtCaption(p) || !link) return TnbNavBarBaseViewInfo::HintRect(p, text);
    TRect rect = link->SelectionRect();
    TRect caption = Rect(0, 0, 0, 0);
    MeasureText(link->Font(), link->Item() ? link->Item()->Caption() : std::u16string(), caption, DT_SINGLELINE);
    // A caption wider than its rectangle widens the hint: Left 30, Right 100 and a 120-pixel
    // caption give a right edge of at least 154.
    if (link->captionRect.Left + caption.Width() > link->captionRect.Right)
        rect.Right = std::max(rect.Right, link->captionRect.Left + caption.Width() + 4);
    // The size is kept and only the top-left corner moves to screen coordinates.
    const TPoint origin = Bar().ClientToScreen(TPoint{rect.Left, rect.Top});
    return Rect(origin.X, origin.Y, origin.X + rect.Width(), origin.Y + rect.Height());
}

void TnbNavBarVSToolBoxPainter::DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) {
    TnbNavBarItemLink* hot = Bar().HotTrackedLink();
    TnbNavBarLinkViewInfo* link = hot ? ViewInfo().LinkViewInfoOf(hot) : nullptr;
    // With a group hot, or no view info for the hot link, the flat painter draws the plain hint.
    if (!link || Bar().HotTrackedGroup()) {
        TnbNavBarFlatPainter::DrawHint(canvas, rect, text);
        return;
    }
    // The link drawn as in the bar, moved so that its selection rectangle starts at the origin.
    const TRect selection = link->SelectionRect();
    const int dx = -selection.Left, dy = -selection.Top;
    const TnbNavBarGroupViewInfo::Look look = link->GroupViewInfo().BackgroundLook();
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, rect, look.image, false, clBtnFace, look.color1, look.color2,
                                                          look.alpha1, look.alpha2, look.mode);
    SelectionPainter().DrawSelection(canvas, rect, look.color1, sHotTracked);
    TCustomImageList* images = link->ImageList();
    const int32_t image = link->ImageIndex();
    // An index outside the image list draws no image.
    if (images && image >= 0 && image < images->Count()) {
        TRect at = link->imageRect;
        at = Rect(at.Left + dx, at.Top + dy, at.Right + dx, at.Bottom + dy);
        ImagePainter().DrawImage(canvas, images, image, at, true);
    }
    if (!link->Item()) return;
    canvas.Canvas().Font().Assign(link->Font());
    const TRect caption = link->captionRect;
    DrawTransparentText(canvas.Canvas(), link->Item()->Caption(),
                        Rect(caption.Left + dx, caption.Top + dy, rect.Right, caption.Bottom + dy), link->CaptionTextFlags());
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
    // One painter, built on first use, serves every call.
    static const TnbNavBarVSToolBoxSelectionPainter painter;
    return painter;
}

void RegisterVSToolBoxViews(TnbNavBarViewsFactory& factory) {
    factory.Register(5, "VSToolBoxView", PainterClassOf<TnbNavBarVSToolBoxPainter>());
}
