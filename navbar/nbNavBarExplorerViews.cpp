/*
 * Implements the explorer-bar views, which show every visible group in one column that a vertical
 * scroll bar pages through when it overflows. The view info builds a group view per visible group
 * and lays them out unscrolled. It then sizes the scroll bar and shifts the groups by its
 * position. The scheme view infos fill any look colour a style leaves as clNone from a colour set,
 * chosen by the detected scheme (Blue, Olive, Silver or none). Painter classes hand out
 * function-static element painters and create the matching view infos, and RegisterExplorerViews
 * enters the three painters into the views factory.
 */
#include "navbar/nbNavBarExplorerViews.h"

#include <cmath>
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbOffice11.h"

// ---- layout

void TnbNavBarExplorerBarViewInfo::ActivateGroup(TnbNavBarGroup& group) {
    // Activating a group toggles it; a group that is not expandable ignores activation.
    if (group.Expandable()) group.SetExpanded(!group.Expanded());
}

void TnbNavBarExplorerBarViewInfo::MakeLinkVisible(TnbNavBarItemLink& link) {
    TnbNavBarGroup* group = link.Group();
    if (!group) return;
    // A collapsed group has no link rects, so it is expanded and laid out again at once to find
    // where the link is.
    if (!group->Expanded()) {
        group->SetExpanded(true);
        CreateInfo();
        CalculateBounds();
    }
    if (TnbNavBarLinkViewInfo* info = LinkViewInfoOf(&link)) {
        TnbNavBarScrollBar& scrollBar = Bar().ScrollBar();
        // The link's top is already offset by the scroll position, so this brings it to 2 pixels
        // from the top: position 40 and top 100 give 138.
        if (scrollBar.Visible()) scrollBar.SetPosition(scrollBar.Position() + info->rect.Top - 2);
    }
    Bar().LayoutChanged(doRecreate);
}

void TnbNavBarExplorerBarViewInfo::MakeGroupVisible(TnbNavBarGroup& group) {
    if (TnbNavBarGroupViewInfo* info = GroupViewInfoOf(&group)) {
        TnbNavBarScrollBar& scrollBar = Bar().ScrollBar();
        if (scrollBar.Visible()) scrollBar.SetPosition(scrollBar.Position() + info->rect.Top - 2);
    }
    Bar().LayoutChanged(doRecreate);
}

// The active header and the hot-tracked item copy whatever their base style holds at the time they
// are reset, then change it. Indexes not listed fall to the base view.
void TnbNavBarExplorerBarViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    switch (index) {
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(style, clWindow); return;
    case dsGroupHeader: SetViewDefaultStyle(style, clBtnFace, clBtnText, false, true); return;
    case dsGroupHeaderActive:
        style.Assign(styles.GetStyle(dsGroupHeader));
        style.SetBackColor(clActiveCaption);
        style.SetBackColor2(clActiveCaption);
        style.Font().SetColor(clCaptionText);
        return;
    case dsItem: SetViewDefaultStyle(style, clDefault, clWindowText, true); return;
    case dsItemDisabled: SetDisabledItemStyle(styles, clGrayText); return;
    case dsItemHotTracked:
        style.Assign(styles.GetStyle(dsItem));
        style.Font().SetStyle(style.Font().Style() | fsUnderline);
        return;
    default: TnbNavBarViewInfo::ResetDefaultStyle(styles, index);
    }
}

void TnbNavBarExplorerBarViewInfo::CreateInfo() {
    auto& groups = GroupViewInfos();
    // Rebuilt from scratch on each call. Hidden groups get no view, and each view is created with
    // both caption and items visible.
    groups.clear();
    TnbNavBarGroups& all = Bar().Groups();
    for (int i = 0; i < all.Count(); ++i)
        if (all.Items(i)->Visible()) groups.push_back(Painter().CreateGroupViewInfo(*this, *all.Items(i), true, true));
}

void TnbNavBarExplorerBarViewInfo::CalculateBounds() {
    // The groups are shifted by the scroll position only after the scroll bar is sized, so the
    // total below comes from the unscrolled layout.
    TnbNavBarViewInfo::CalculateBounds();
    TnbNavBarScrollBar& scrollBar = Bar().ScrollBar();
    const bool wasVisible = scrollBar.Visible();
    bool visible = false;
    if (GroupCount() > 0) {
        // The column's height is the last group's bottom plus one group spacing.
        const int total = GroupViewInfo(GroupCount() - 1).rect.Bottom + SpaceBetweenGroups();
        const int height = Bar().ClientHeight();
        if (total > height) {
            // The page is the visible share of the column, rounded half to even.
            const int page = int(std::nearbyint(double(height) * height / total));
            scrollBar.SetVisible(true);
            scrollBar.SetScrollParams(0, total - height + page, page, scrollBar.Position());
            // One small scroll step is the size of an expand sign.
            scrollBar.SetSmallChange(ExpandSignSize());
            visible = true;
        }
    }
    if (!visible) scrollBar.SetVisible(false);
    if (visible != wasVisible) {
        // The client width changed with the scroll bar: lay out once more.
        CalculateBounds();
        return;
    }
    // A hidden scroll bar means no offset, even if it still holds an old position.
    const int position = visible ? scrollBar.Position() : 0;
    if (position)
        for (int i = 0; i < GroupCount(); ++i) GroupViewInfo(i).Offset(0, -position);
    // Hosted group controls are placed after the shift, so they follow the scrolled group rects.
    AdjustControls();
}

// ---- scheme colours

namespace {

// Builds a TColor from three channels, each cut to a byte.
TColor Rgb(int r, int g, int b) { return TColor(RGB(uint8_t(r), uint8_t(g), uint8_t(b))); }

// The text colour without a Luna scheme: the highlight colour less 10, 15 and 15, as magnitudes.
TColor TextFromHighlight() {
    // ColorToRGB turns the system colour into its current RGB value before the channels are read.
    // For example, a highlight of (5, 100, 200) gives (5, 85, 185).
    const COLORREF highlight = ColorToRGB(clHighlight);
    return Rgb(std::abs(GetRValue(highlight) - 10), std::abs(GetGValue(highlight) - 15), std::abs(GetBValue(highlight) - 15));
}

}  // namespace

TnbExplorerColors AdvExplorerBarColors() {
    TnbExplorerColors c{};
    switch (DetectOffice11Scheme()) {
    case Office11Scheme::Blue:
        // The nineteen values fill the fields in the order the None branch below sets them; the
        // seventeenth, the group border, is clNone in every branch here.
        c = {Rgb(123, 162, 231), Rgb(99, 117, 214), Rgb(214, 223, 247), Rgb(214, 223, 247), Rgb(255, 255, 255), Rgb(198, 211, 247),
             Rgb(0, 73, 181), Rgb(41, 93, 206), Rgb(33, 93, 198), Rgb(66, 142, 255), Rgb(255, 255, 255), Rgb(66, 142, 255),
             Rgb(0, 60, 165), Rgb(66, 142, 255), Rgb(0, 60, 165), Rgb(66, 142, 255), clNone, Rgb(33, 93, 198), Rgb(66, 142, 255)};
        return c;
    case Office11Scheme::Olive:
        c = {Rgb(204, 217, 173), Rgb(165, 189, 132), Rgb(246, 246, 236), Rgb(246, 246, 236), Rgb(255, 252, 236), Rgb(224, 231, 184),
             Rgb(119, 140, 64), Rgb(150, 168, 103), Rgb(86, 102, 45), Rgb(114, 146, 29), Rgb(255, 255, 255), Rgb(224, 231, 184),
             Rgb(75, 103, 28), Rgb(114, 146, 29), Rgb(75, 103, 28), Rgb(114, 146, 29), clNone, Rgb(86, 102, 45), Rgb(114, 146, 29)};
        return c;
    case Office11Scheme::Silver:
        c = {Rgb(196, 200, 212), Rgb(177, 179, 200), Rgb(240, 241, 245), Rgb(240, 241, 245), Rgb(255, 255, 255), Rgb(214, 215, 224),
             Rgb(119, 119, 146), Rgb(180, 182, 199), Rgb(63, 61, 61), Rgb(126, 124, 124), Rgb(255, 255, 255), Rgb(230, 230, 230),
             Rgb(49, 68, 115), Rgb(126, 124, 124), Rgb(49, 68, 115), Rgb(126, 124, 124), clNone, Rgb(63, 61, 61), Rgb(126, 124, 124)};
        return c;
    case Office11Scheme::None: break;
    }
    const TColor text = TextFromHighlight();
    c.background1 = c.background2 = clInactiveCaption;
    c.groupBackground1 = c.groupBackground2 = FadeColor(clInactiveCaption, 40);
    c.caption1 = clWindow;
    c.caption2 = FadeColor(clHighlight, 40);
    c.specialCaption1 = c.specialCaption2 = clHighlight;
    c.text = text;
    c.textHot = FadeColor(text, 80);
    c.specialText = c.specialTextHot = clCaptionText;
    c.sign = text;
    c.signHot = FadeColor(text, 80);
    c.specialSign = c.specialSignHot = clHighlight;
    c.groupBorder = clNone;
    // Without a scheme, links use the group caption's text colours.
    c.linkText = c.text;
    c.linkTextHot = c.textHot;
    return c;
}

TnbExplorerColors TaskPaneColors() {
    TnbExplorerColors c{};
    // Background pair, group background pair, caption pair, group border, caption text, item text.
    auto set = [&c](TColor b1, TColor b2, TColor g1, TColor g2, TColor c1, TColor c2, TColor border, TColor caption, TColor item) {
        // Every text and sign colour, normal, hot and special, takes the one caption colour, and
        // the special caption pair repeats the normal pair. Link text and hot link text both take
        // the item colour.
        c = {b1, b2, g1, g2, c1, c2, c1, c2, caption, caption, caption, caption, caption, caption, caption, caption, border, item, item};
    };
    switch (DetectOffice11Scheme()) {
    case Office11Scheme::Blue:
        set(Rgb(196, 218, 250), Rgb(74, 122, 201), Rgb(221, 236, 254), Rgb(186, 208, 241), Rgb(196, 219, 249), Rgb(101, 143, 224),
            Rgb(255, 255, 255), Rgb(0, 45, 134), Rgb(0, 61, 178));
        return c;
    case Office11Scheme::Olive:
        set(Rgb(243, 242, 231), Rgb(190, 198, 152), Rgb(255, 255, 255), Rgb(243, 242, 231), Rgb(210, 223, 174), Rgb(161, 176, 128),
            Rgb(255, 255, 255), Rgb(90, 107, 70), Rgb(116, 134, 94));
        return c;
    case Office11Scheme::Silver:
        set(Rgb(238, 238, 244), Rgb(177, 176, 195), Rgb(251, 251, 252), Rgb(240, 240, 245), Rgb(208, 208, 223), Rgb(169, 168, 191),
            Rgb(255, 255, 255), Rgb(92, 91, 121), Rgb(122, 121, 153));
        return c;
    case Office11Scheme::None: break;
    }
    set(Office11Mix(clBtnFace, clWindow, 50), clBtnFace, Office11Mix(clBtnFace, clWindow, 15), Office11Mix(clBtnFace, clWindow, 20),
        Office11Mix(clBtnFace, clWindow, 45), Office11Mix(clBtnFace, clWindow, 70), Office11Mix(clBtnFace, clWindow, 5), clBlack,
        Rgb(0, 0, 255));
    return c;
}

TnbNavBarGroupViewInfo::Look TnbNavBarSchemeViewInfo::BackgroundLook() const {
    TnbNavBarGroupViewInfo::Look look = TnbNavBarViewInfo::BackgroundLook();
    // A style's colours count only when both gradient ends are set; otherwise the whole look,
    // including alphas and mode, comes from the scheme.
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const TnbExplorerColors colors = Colors();
    look.color1 = colors.background1;
    look.color2 = colors.background2;
    look.alpha1 = look.alpha2 = 255;
    look.mode = BackgroundGradient();
    return look;
}

bool TnbNavBarSchemeGroupViewInfo::SchemeCaption() const {
    const Look look = TnbNavBarGroupViewInfo::CaptionLook();
    // True when the caption takes its colours from the scheme. BorderColor and SignColor use this
    // to choose between scheme colours and the style's.
    return look.color1 == clNone || look.color2 == clNone;
}

TnbNavBarGroupViewInfo::Look TnbNavBarSchemeGroupViewInfo::CaptionLook() const {
    Look look = TnbNavBarGroupViewInfo::CaptionLook();
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const TnbExplorerColors colors = Scheme().Colors();
    // Groups with sSpecial get the special caption pair. Scheme captions always use a horizontal
    // gradient at full opacity.
    const bool special = State() & sSpecial;
    look.color1 = special ? colors.specialCaption1 : colors.caption1;
    look.color2 = special ? colors.specialCaption2 : colors.caption2;
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmHorizontal;
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarSchemeGroupViewInfo::BackgroundLook() const {
    Look look = TnbNavBarGroupViewInfo::BackgroundLook();
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const TnbExplorerColors colors = Scheme().Colors();
    look.color1 = colors.groupBackground1;
    look.color2 = colors.groupBackground2;
    look.alpha1 = look.alpha2 = 255;
    // Vertical only when the view asks for it and the two ends differ; a single colour fills the
    // same either way.
    look.mode = Scheme().BackgroundGradient() == gmVertical && colors.groupBackground1 != colors.groupBackground2 ? gmVertical : gmHorizontal;
    return look;
}

TColor TnbNavBarSchemeGroupViewInfo::BorderColor() const {
    if (!SchemeCaption()) return TnbNavBarGroupViewInfo::BorderColor();
    const TnbExplorerColors colors = Scheme().Colors();
    // A scheme border is used when there is one. TaskPaneColors always sets one, while
    // AdvExplorerBarColors leaves it clNone in every branch, so that view always falls through.
    if (colors.groupBorder != clNone) return colors.groupBorder;
    // The advanced explorer bar: a light highlight on white group backgrounds, else white.
    return ColorToRGB(BackgroundLook().color1) == ColorToRGB(clWhite) ? FadeColor(clHighlight, 40) : clWhite;
}

TColor TnbNavBarSchemeGroupViewInfo::SignColor() const {
    const TnbExplorerColors colors = Scheme().Colors();
    const uint32_t state = State();
    // Pressed and selected count as hot, the same as hot-tracked.
    const bool hot = state & (sHotTracked | sPressed | sSelected);
    // Special groups use the scheme's special signs only with a scheme caption; with a styled
    // caption the sign takes the caption's second colour. Other groups use the caption font's
    // colour before the scheme's.
    if (state & sSpecial) return SchemeCaption() ? (hot ? colors.specialSignHot : colors.specialSign) : CaptionLook().color2;
    if (CaptionFont().Color() != clNone) return CaptionFont().Color();
    return hot ? colors.signHot : colors.sign;
}

TColor TnbNavBarSchemeGroupViewInfo::CaptionFontColor() const {
    const TnbExplorerColors colors = Scheme().Colors();
    const uint32_t state = State();
    const bool special = state & sSpecial, hot = state & (sHotTracked | sPressed | sSelected);
    const TColor normal = special ? colors.specialText : colors.text;
    // Disabled beats hot: a disabled group under the pointer still gets faded text.
    if (state & sDisabled) return FadeColor(normal, 40);
    if (hot) return special ? colors.specialTextHot : colors.textHot;
    return normal;
}

TColor TnbNavBarSchemeLinkViewInfo::FontColor() const {
    // A link whose font sets a colour gets clNone here, meaning no scheme colour.
    if (Font().Color() != clNone) return clNone;
    const auto& scheme = static_cast<const TnbNavBarSchemeViewInfo&>(GroupViewInfo().ViewInfo());
    const TnbExplorerColors colors = scheme.Colors();
    const uint32_t state = State();
    if (state & sDisabled) return FadeColor(colors.linkText, 40);
    return state & (sHotTracked | sPressed | sSelected) ? colors.linkTextHot : colors.linkText;
}

// Colours set to clNone are filled from the scheme by the scheme view infos. The active header and
// disabled items are plain copies of their base styles. Indexes not listed, such as the
// hot-tracked item, fall to the explorer view, which underlines a copy of dsItem.
void TnbNavBarAdvExplorerBarViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    switch (index) {
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(style, clNone); return;
    case dsGroupHeader: SetViewDefaultStyle(style, clNone, clNone, false, true); return;
    case dsGroupHeaderActive: style.Assign(styles.GetStyle(dsGroupHeader)); return;
    case dsItem: SetViewDefaultStyle(style, clDefault, clNone, true); return;
    case dsItemDisabled: style.Assign(styles.GetStyle(dsItem)); return;
    default: TnbNavBarExplorerBarViewInfo::ResetDefaultStyle(styles, index);
    }
}

// ---- painters

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarExplorerBarPainter::CreateViewInfo() {
    return std::make_unique<TnbNavBarExplorerBarViewInfo>(*this);
}
// The background, group background and drop-link painters are shared instances of their classes;
// the others are function-local statics built on first use and shared by every bar of this view.
const TnbBaseBackgroundPainter& TnbNavBarExplorerBarPainter::BackgroundPainter() const { return TnbNavBarBackgroundPainter::Instance(); }
const TnbBaseButtonPainter& TnbNavBarExplorerBarPainter::ButtonPainter() const {
    static const TnbNavBarExplorerButtonPainter painter;
    return painter;
}
const TnbBaseGroupBackgroundPainter& TnbNavBarExplorerBarPainter::GroupBackgroundPainter() const {
    return TnbNavBarGroupBackgroundPainter::Instance();
}
const TnbBaseGroupBorderPainter& TnbNavBarExplorerBarPainter::GroupBorderPainter() const {
    static const TnbNavBarExplorerBarBorderPainter painter;
    return painter;
}
const TnbBaseImagePainter& TnbNavBarExplorerBarPainter::ImagePainter() const {
    static const TnbNavBarImagePainter painter;
    return painter;
}
const TnbBaseSignPainter& TnbNavBarExplorerBarPainter::SignPainter() const {
    static const TnbNavBarExplorerBarSignPainter painter;
    return painter;
}
const TnbBaseDropTargetGroupPainter& TnbNavBarExplorerBarPainter::DropTargetGroupPainter() const {
    static const TnbNavBarDropTargetGroupPainter painter;
    return painter;
}
const TnbBaseDropTargetLinkPainter& TnbNavBarExplorerBarPainter::DropTargetLinkPainter() const {
    return TnbNavBarDropTargetLinkPainter::Instance();
}

// The ultra-flat explorer view supplies its own selection painter.
const TnbBaseSelectionPainter& TnbNavBarUltraFlatExplorerBarPainter::SelectionPainter() const {
    static const TnbNavBarUltraFlatSelectionPainter painter;
    return painter;
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarAdvExplorerBarPainter::CreateViewInfo() {
    return std::make_unique<TnbNavBarAdvExplorerBarViewInfo>(*this);
}
// Groups and links of this view get scheme view infos, so colours their styles leave as clNone
// come from the scheme.
std::unique_ptr<TnbNavBarGroupViewInfo> TnbNavBarAdvExplorerBarPainter::CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo,
                                                                                           TnbNavBarGroup& group, bool captionVisible,
                                                                                           bool itemsVisible) {
    return std::make_unique<TnbNavBarSchemeGroupViewInfo>(viewInfo, group, captionVisible, itemsVisible);
}
std::unique_ptr<TnbNavBarLinkViewInfo> TnbNavBarAdvExplorerBarPainter::CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                                         TnbNavBarItemLink& link, bool captionVisible,
                                                                                         bool imageVisible) {
    return std::make_unique<TnbNavBarSchemeLinkViewInfo>(groupViewInfo, link, captionVisible, imageVisible);
}
const TnbBaseButtonPainter& TnbNavBarAdvExplorerBarPainter::ButtonPainter() const {
    static const TnbNavBarAdvExplorerButtonPainter painter;
    return painter;
}

const TnbBaseSignPainter& TnbNavBarAdvExplorerBarPainter::SignPainter() const {
    static const TnbNavBarAdvExplorerBarSignPainter painter;
    return painter;
}

void RegisterExplorerViews(TnbNavBarViewsFactory& factory) {
    factory.Register(8, "ExplorerBarView", PainterClassOf<TnbNavBarExplorerBarPainter>());
    factory.Register(9, "UltraFlatExplorerBarView", PainterClassOf<TnbNavBarUltraFlatExplorerBarPainter>());
    factory.Register(10, "AdvExplorerBarView", PainterClassOf<TnbNavBarAdvExplorerBarPainter>());
}
