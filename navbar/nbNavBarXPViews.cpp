/*
 * Supplies three views of the navigation bar and registers them with the views factory. The first
 * is a flat view whose group captions and backgrounds fall back to the window caption colours. The
 * second is an Office-style view with themed background, button, group background, scroll button
 * and selection painters. The third is an explorer bar that takes its colours, fonts and borders
 * from the visual style's explorer-bar class and the shell's style sheet. Each painter makes its
 * own view-info objects, which answer the look queries made while drawing, and the painters below
 * are function-local statics shared by every bar.
 */
#include "navbar/nbNavBarXPViews.h"

#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbOffice11.h"

// Only the background, group background, group header, item and disabled item styles get XP
// defaults; any other index keeps the base view's default.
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
    // When the styles set both ends, they are used as they are; if either end is clNone, the
    // caption colours replace both ends.
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const bool hot = State() & sHotTracked;
    look.color1 = clActiveCaption;
    // When not hot, the gradient runs from the active caption colour to 60 percent of it, so a
    // channel of 200 ends at 120; when hot, it is flat.
    look.color2 = hot ? clActiveCaption : ScaleColor(clActiveCaption, 60);
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmHorizontal;
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarXP1GroupViewInfo::BackgroundLook() const {
    Look look = TnbNavBarGroupViewInfo::BackgroundLook();
    if (look.color1 != clNone && look.color2 != clNone) return look;
    // The left end is the inactive caption colour faded 40 percent toward white, so a channel of
    // 100 becomes 40 + 153 = 193.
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
// The XP1 and XP2 painters share these; each is built on its first call and kept until program
// end.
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
        // One themed background painter serves every group background drawn by this class.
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
    // For a caption channel of 100, the top is 193 (faded 40 percent), and a hot bottom is 80 + 51
    // = 131 (faded 80 percent).
    const TColor top = FadeColor(look.color1, 40);
    const TColor bottom = hot ? FadeColor(look.color1, 80) : look.color1;
    ButtonPainter().DrawButton(canvas, group.captionRect, look.image, top, bottom, look.alpha1, look.alpha2, look.mode,
                               group.CaptionFrameColor(), group.State());
}

// Each XP2 painter is a function-local static built on its first call, so every XP2 bar draws with
// the same painter objects.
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

// ---- the explorer bar in the shell's style

namespace {

// Parts and colour properties of the theme's explorer-bar class.
enum : int { kPartHeaderBackground = 1, kPartNormalGroupBackground = 5, kPartNormalGroupHead = 8, kPartSpecialGroupHead = 12 };
enum : int { kBorderColor = 3801, kFillColor = 3802, kGradientColor1 = 3810, kGradientColor2 = 3811 };

// Returns true only when the explorer-bar theme handle is acquired and the colour query returns
// S_OK.
bool ThemeColor(int part, int state, int property, TColor& color) {
    HTHEME theme = AcquireTheme(ThemedObjectKind::ExplorerBar);
    return theme && GetThemeColor(theme, part, state, property, color) == S_OK;
}

// A part's fill colour for both ends when the theme has one, else its two gradient colours.
bool ThemePartLook(int part, TnbNavBarGroupViewInfo::Look& look) {
    // When the class is closed, the look stays as the caller's base look and the caller sees
    // false.
    if (!ExplorerBarThemeOpen()) return false;
    TColor fill = clNone;
    if (ThemeColor(part, 0, kFillColor, fill)) {
        look.color1 = look.color2 = fill;
    } else {
        ThemeColor(part, 0, kGradientColor1, look.color1);
        ThemeColor(part, 0, kGradientColor2, look.color2);
    }
    // Themed looks are always opaque and horizontal, whichever colours were found.
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmHorizontal;
    return true;
}

}  // namespace

TnbNavBarXPExplorerBarViewInfo::TnbNavBarXPExplorerBarViewInfo(TnbNavBarPainter& painter) : TnbNavBarExplorerBarViewInfo(painter) {
    // The constructor acquires the shell style and the destructor releases it, so the style is
    // held for as long as any such view info exists.
    AcquireShellExplorerBarStyle();
}

TnbNavBarXPExplorerBarViewInfo::~TnbNavBarXPExplorerBarViewInfo() { ReleaseShellExplorerBarStyle(); }

int TnbNavBarXPExplorerBarViewInfo::ExpandSignSize() const {
    // While the explorer-bar class is open, the sign size is fixed at 22; otherwise the plain
    // explorer bar's size is used.
    return ExplorerBarThemeOpen() ? 22 : TnbNavBarExplorerBarViewInfo::ExpandSignSize();
}

TnbNavBarGroupViewInfo::Look TnbNavBarXPExplorerBarViewInfo::BackgroundLook() const {
    TnbNavBarGroupViewInfo::Look look = TnbNavBarExplorerBarViewInfo::BackgroundLook();
    if (!ExplorerBarThemeOpen()) return look;
    // The header background is queried with state -1 and drawn top to bottom, while the group
    // parts use state 0 and a horizontal gradient.
    ThemeColor(kPartHeaderBackground, -1, kGradientColor1, look.color1);
    ThemeColor(kPartHeaderBackground, -1, kGradientColor2, look.color2);
    look.alpha1 = look.alpha2 = 255;
    look.mode = gmVertical;
    return look;
}

// Refreshing goes through the shell style, not through the base view's colour refresh.
void TnbNavBarXPExplorerBarViewInfo::RefreshColors() { RefreshShellExplorerBarStyle(); }

TnbNavBarGroupViewInfo::Look TnbNavBarXPExplorerBarGroupViewInfo::CaptionLook() const {
    Look look = TnbNavBarGroupViewInfo::CaptionLook();
    // Groups in the sSpecial state use the special head part; all other groups use the normal one.
    ThemePartLook(State() & sSpecial ? kPartSpecialGroupHead : kPartNormalGroupHead, look);
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarXPExplorerBarGroupViewInfo::BackgroundLook() const {
    Look look = TnbNavBarGroupViewInfo::BackgroundLook();
    ThemePartLook(kPartNormalGroupBackground, look);
    return look;
}

TColor TnbNavBarXPExplorerBarGroupViewInfo::BorderColor() const {
    // The style sheet's border applies with or without the theme.
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    // The border colour is chosen in this order: the style sheet's border when the sheet is loaded
    // and the border is set, then the theme's border colour for the normal group background, then
    // the base border.
    if (style.loaded && style.borderColor != clNone) return style.borderColor;
    TColor color = clNone;
    if (ThemeColor(kPartNormalGroupBackground, 0, kBorderColor, color)) return color;
    return TnbNavBarGroupViewInfo::BorderColor();
}

void TnbNavBarXPExplorerBarGroupViewInfo::AdjustCaptionFont(TFont& font) const {
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    // Fonts change only when the style sheet is loaded and the theme class is open.
    if (!style.loaded || !ExplorerBarThemeOpen()) return;
    const uint32_t state = State();
    font.Assign(state & sHotTracked ? style.captionHotFont : style.captionFont);
    // The caption is never underlined, whichever font the style gave, and special groups then turn
    // white.
    font.SetStyle(font.Style() & ~fsUnderline);
    if (state & sSpecial) font.SetColor(clWhite);
}

void TnbNavBarXPExplorerBarLinkViewInfo::AdjustFont(TFont& font) const {
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    if (!style.loaded || !ExplorerBarThemeOpen()) return;
    const uint32_t state = State();
    font.Assign(state & sHotTracked ? style.linkHotFont : style.linkFont);
    // Disabled links lose the underline and fade 80 percent toward white, so a colour channel of
    // 100 becomes 80 + 51 = 131.
    if (state & sDisabled) {
        font.SetStyle(font.Style() & ~fsUnderline);
        font.SetColor(FadeColor(font.Color(), 80));
    }
}

// Each factory method returns the explorer-bar variant, so the look and font overrides above take
// effect.
std::unique_ptr<TnbNavBarViewInfo> TnbNavBarXPExplorerBarPainter::CreateViewInfo() {
    return std::make_unique<TnbNavBarXPExplorerBarViewInfo>(*this);
}
std::unique_ptr<TnbNavBarGroupViewInfo> TnbNavBarXPExplorerBarPainter::CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo,
                                                                                          TnbNavBarGroup& group, bool captionVisible,
                                                                                          bool itemsVisible) {
    return std::make_unique<TnbNavBarXPExplorerBarGroupViewInfo>(viewInfo, group, captionVisible, itemsVisible);
}
std::unique_ptr<TnbNavBarLinkViewInfo> TnbNavBarXPExplorerBarPainter::CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                                        TnbNavBarItemLink& link, bool captionVisible,
                                                                                        bool imageVisible) {
    return std::make_unique<TnbNavBarXPExplorerBarLinkViewInfo>(groupViewInfo, link, captionVisible, imageVisible);
}
const TnbBaseBackgroundPainter& TnbNavBarXPExplorerBarPainter::BackgroundPainter() const {
    static const TnbNavBarXPExplorerBarBackgroundPainter painter;
    return painter;
}
const TnbBaseButtonPainter& TnbNavBarXPExplorerBarPainter::ButtonPainter() const {
    static const TnbNavBarXPExplorerBarButtonPainter painter;
    return painter;
}
const TnbBaseSignPainter& TnbNavBarXPExplorerBarPainter::SignPainter() const {
    static const TnbNavBarXPExplorerBarSignPainter painter;
    return painter;
}

void RegisterXPViews(TnbNavBarViewsFactory& factory) {
    // Ids 6, 7 and 11 must be free, because Register throws if another module has already taken
    // one of them.
    factory.Register(6, "XP1View", PainterClassOf<TnbNavBarXP1Painter>());
    factory.Register(7, "XP2View", PainterClassOf<TnbNavBarXP2Painter>());
    factory.Register(11, "XPExplorerBarView", PainterClassOf<TnbNavBarXPExplorerBarPainter>());
}
