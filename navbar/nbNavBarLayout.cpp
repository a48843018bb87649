/*
 * Lays out the navigation bar and answers questions about where things are in it. The painter
 * lazily builds one bar view info, which holds a view info per shown group, each holding a view
 * info per visible link. CreateInfo must run before CalculateBounds, since bounds are computed
 * only for the view infos that exist. CalculateBounds works top down: the bar stacks groups, and
 * each group sizes its caption and then lays out its links below it. Offset and Grow move or
 * stretch the results afterwards. Hit tests, hints, scroll buttons and drop positions all read
 * these stored rectangles, so they are valid only after a layout pass.
 */
#include "navbar/nbNavBarLayout.h"

#include <algorithm>
#include "graphics/GDI.h"
#include "graphics/Text.h"
#include "forms/ImgList.h"
#include "navbar/nbNavBarStyles.h"

namespace {

// Text is measured on the screen device context with the font selected.
struct ScreenText {
    // Takes the screen device context and selects the font in it. The destructor restores the
    // previous font and releases the context, so it lasts exactly as long as the measuring scope.
    HDC dc = GetDC(nullptr);
    HFONT previous;
    explicit ScreenText(TFont& font) : previous(SelectObject(dc, font.Handle())) {}
    ~ScreenText() {
        SelectObject(dc, previous);
        ReleaseDC(nullptr, dc);
    }
};



void OffsetRect(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// Uses half-open bounds: Right and Bottom are excluded, so two rectangles that share an edge never
// both claim a point on it. For a rect from 0 to 10, x 10 is outside.
bool Contains(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

}  // namespace

int MeasureText(TFont& font, const std::u16string& text, TRect& rect, uint32_t flags) {
    ScreenText screen(font);
    // With DT_CALCRECT, DrawText draws nothing. It writes the text's extent into rect and returns
    // the text height, which the link layout uses for caption bottoms.
    return DrawText(screen.dc, text, rect, flags | DT_CALCRECT);
}

int FontTextHeight(TFont& font) {
    ScreenText screen(font);
    TEXTMETRICA metrics{};
    GetTextMetrics(screen.dc, metrics);
    // tmHeight is the font's full cell height on the screen, which is the base for caption
    // heights.
    return metrics.tmHeight;
}

// ---- painter

TnbNavBarPainter::TnbNavBarPainter(TnbCustomNavBar& bar) : bar_(bar) {}
TnbNavBarPainter::~TnbNavBarPainter() = default;

TnbNavBarViewInfo& TnbNavBarPainter::ViewInfo() {
    // Built on first request through CreateViewInfo and kept for later calls.
    if (!viewInfo_) viewInfo_ = CreateViewInfo();
    return *viewInfo_;
}

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarPainter::CreateViewInfo() { return std::make_unique<TnbNavBarViewInfo>(*this); }

std::unique_ptr<TnbNavBarGroupViewInfo> TnbNavBarPainter::CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                              bool captionVisible, bool itemsVisible) {
    return std::make_unique<TnbNavBarGroupViewInfo>(viewInfo, group, captionVisible, itemsVisible);
}

std::unique_ptr<TnbNavBarLinkViewInfo> TnbNavBarPainter::CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                            TnbNavBarItemLink& link, bool captionVisible,
                                                                            bool imageVisible) {
    return std::make_unique<TnbNavBarLinkViewInfo>(groupViewInfo, link, captionVisible, imageVisible);
}

const TnbBaseBackgroundPainter& TnbNavBarPainter::BackgroundPainter() const {
    // Each painter accessor returns a function-local static, so one stateless painter is shared by
    // every bar.
    static const TnbBaseBackgroundPainter painter;
    return painter;
}
const TnbBaseButtonPainter& TnbNavBarPainter::ButtonPainter() const {
    static const TnbBaseButtonPainter painter;
    return painter;
}
const TnbBaseGroupBackgroundPainter& TnbNavBarPainter::GroupBackgroundPainter() const {
    static const TnbBaseGroupBackgroundPainter painter;
    return painter;
}
const TnbBaseImagePainter& TnbNavBarPainter::ImagePainter() const {
    static const TnbBaseImagePainter painter;
    return painter;
}
const TnbBaseScrollButtonsPainter& TnbNavBarPainter::ScrollButtonsPainter() const {
    static const TnbBaseScrollButtonsPainter painter;
    return painter;
}
const TnbBaseSelectionPainter& TnbNavBarPainter::SelectionPainter() const {
    static const TnbBaseSelectionPainter painter;
    return painter;
}
const TnbBaseGroupBorderPainter& TnbNavBarPainter::GroupBorderPainter() const {
    static const TnbBaseGroupBorderPainter painter;
    return painter;
}
const TnbBaseSignPainter& TnbNavBarPainter::SignPainter() const {
    static const TnbBaseSignPainter painter;
    return painter;
}
const TnbBaseDropTargetGroupPainter& TnbNavBarPainter::DropTargetGroupPainter() const {
    static const TnbBaseDropTargetGroupPainter painter;
    return painter;
}
const TnbBaseDropTargetLinkPainter& TnbNavBarPainter::DropTargetLinkPainter() const {
    static const TnbBaseDropTargetLinkPainter painter;
    return painter;
}

// ---- links

TnbNavBarLinkViewInfo::TnbNavBarLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link,
                                             bool captionVisible, bool imageVisible)
    : groupViewInfo_(groupViewInfo), link_(link), item_(link.Item()), font_(std::make_unique<TFont>()),
      captionVisible_(captionVisible), imageVisible_(imageVisible) {}

// Adds 4 pixels to the font height as padding around the caption text.
int TnbNavBarLinkViewInfo::CaptionHeight() const { return FontTextHeight(*font_) + 4; }

uint32_t TnbNavBarLinkViewInfo::CaptionTextFlags() const {
    // Small-image links keep the caption on one line, centred beside the image. Large-image links
    // centre the caption and wrap it under the image.
    return groupViewInfo_.LinksUseSmallImages() ? DT_SINGLELINE | DT_VCENTER : DT_CENTER | DT_WORDBREAK;
}

int TnbNavBarLinkViewInfo::ImageHeight() const {
    const TnbNavBarViewInfo& info = groupViewInfo_.ViewInfo();
    return groupViewInfo_.LinksUseSmallImages() ? info.SmallImageHeight() : info.LargeImageHeight();
}

int TnbNavBarLinkViewInfo::ImageWidth() const {
    const TnbNavBarViewInfo& info = groupViewInfo_.ViewInfo();
    return groupViewInfo_.LinksUseSmallImages() ? info.SmallImageWidth() : info.LargeImageWidth();
}

int32_t TnbNavBarLinkViewInfo::ImageIndex() const {
    if (!item_) return -1;
    return groupViewInfo_.LinksUseSmallImages() ? item_->SmallImageIndex() : item_->LargeImageIndex();
}

bool TnbNavBarLinkViewInfo::ImageVisible() const {
    // The image must lie strictly inside the link horizontally, so an image touching or crossing
    // either edge counts as hidden.
    return imageVisible_ && imageRect.Left > rect.Left && imageRect.Right < rect.Right;
}

TRect TnbNavBarLinkViewInfo::SelectionRect() const {
    // Grows the image rectangle by 2 pixels on every side.
    return Rect(imageRect.Left - 2, imageRect.Top - 2, imageRect.Right + 2, imageRect.Bottom + 2);
}

uint32_t TnbNavBarLinkViewInfo::State() const {
    uint32_t state = 0;
    const TnbCustomNavBar& bar = groupViewInfo_.ViewInfo().Bar();
    // A link is disabled with its item, and with the bar or the window it sits in.
    if ((item_ && !item_->Enabled()) || !bar.EnabledWithParents()) state |= sDisabled;
    if (bar.HotTrackedLink() == &link_) state |= sHotTracked;
    if (bar.PressedLink() == &link_) state |= sPressed;
    if (link_.Selected()) state |= sSelected;
    return state;
}

void TnbNavBarLinkViewInfo::CalculateBounds(int left, int top) {
    const TnbNavBarViewInfo& info = groupViewInfo_.ViewInfo();
    const int clientWidth = info.Bar().ClientWidth();
    const int gapSmall = info.SmallLinkImageGap(), gapLarge = info.LargeLinkImageGap();
    if (item_) {
        // The font of the link's state: disabled, pressed, hot-tracked or plain.
        const uint32_t flags = State();
        // The states take precedence in this order: disabled, then pressed, then hot-tracked, then
        // normal.
        const TnbStyleState state = flags & sDisabled ? ssDisabled : flags & sPressed ? ssPressed : flags & sHotTracked ? ssHotTracked : ssNormal;
        // Indexed by the style state, so the order of TnbStyleState must match this array.
        static constexpr TnbItemStyleIndex kOwn[] = {isStyle, isHotTracked, isPressed, isDisabled};
        const TnbNavBarStyleItem* own = item_->Style(kOwn[state]);
        // When the item has no style for this state, it uses its plain style.
        if (!own) own = item_->Style(isStyle);
        const TnbBaseNavBarStyle& style = ResolveStyle(own, savFont, info.Bar().DefaultStyles().GetStyle(LinkDefaultStyle(state)));
        font_->Assign(style.Font());
        AdjustFont(*font_);
        const TColor color = FontColor();
        // FontColor returns clNone here, which keeps the resolved colour; a different result
        // overrides it.
        if (color != clNone) font_->SetColor(color);
    }
    const std::u16string caption = item_ ? item_->Caption() : std::u16string();
    if (groupViewInfo_.IsIconView()) {
        // Icon view has an image only, with the small gap at the sides and the large gap above.
        // With left 10, top 20, gaps 2 and 4 and a 16 x 16 image, imageRect is (12, 24, 28, 40)
        // and rect is (10, 20, 32, 42).
        imageRect = Rect(left + gapSmall, top + gapLarge, left + gapSmall + ImageWidth(), top + gapLarge + ImageHeight());
        rect = Rect(left, top, imageRect.Right + gapLarge, imageRect.Bottom + gapSmall);
        captionRect = TRect{};
    } else if (groupViewInfo_.LinksUseSmallImages()) {
        const int margin = info.SmallLinkVerticalMargin();
        imageRect.Top = top + margin / 2;
        imageRect.Left = left + gapSmall;
        imageRect.Right = imageRect.Left + ImageWidth();
        imageRect.Bottom = imageRect.Top + ImageHeight();
        // Centres the caption's height on the image's height.
        captionRect.Top = imageRect.Top + ImageHeight() / 2 - CaptionHeight() / 2;
        captionRect.Left = imageRect.Right + gapSmall;
        captionRect.Bottom = captionRect.Top + CaptionHeight();
        // Measuring may widen the rectangle, so the right edge is set before measuring and clamped
        // back afterwards. This keeps the margin at the right equal to left.
        captionRect.Right = clientWidth - 1 - left;
        MeasureText(*font_, caption, captionRect, CaptionTextFlags());
        captionRect.Right = std::min(captionRect.Right, clientWidth - 1 - left);
        rect = Rect(left, top, clientWidth - 1 - left, std::max(imageRect.Bottom, captionRect.Bottom) + margin / 2);
    } else {
        const int margin = info.LargeLinkVerticalMargin();
        imageRect.Top = top + margin / 2;
        // Centres the image across the whole client width, not within the margins.
        imageRect.Left = clientWidth / 2 - info.LargeImageWidth() / 2;
        imageRect.Right = imageRect.Left + ImageWidth();
        imageRect.Bottom = imageRect.Top + ImageHeight();
        captionRect = Rect(left, imageRect.Bottom + gapLarge, clientWidth - 1 - left, imageRect.Bottom + gapLarge + CaptionHeight());
        TRect measured = captionRect;
        const int textHeight = MeasureText(*font_, caption, measured, CaptionTextFlags());
        // Centres the measured text between the two margins. With client width 200, left 10 and a
        // measured width of 60, the shift is (180 - 60) / 2 = 60.
        const int shift = ((clientWidth - 2 * left) - measured.Width()) / 2;
        // The bottom uses the height DrawText returned, so wrapped captions make the link taller.
        captionRect = Rect(measured.Left + shift, measured.Top, measured.Right + shift, measured.Top + textHeight);
        rect = Rect(left, top, clientWidth - 1 - left, captionRect.Bottom + margin / 2);
    }
}

void TnbNavBarLinkViewInfo::Offset(int dx, int dy) {
    OffsetRect(rect, dx, dy);
    OffsetRect(imageRect, dx, dy);
    OffsetRect(captionRect, dx, dy);
}

bool TnbNavBarLinkViewInfo::SelectableAt(const TPoint& p) const {
    // When the view treats the whole rectangle as a hit, the image and caption parts are not
    // checked.
    if (groupViewInfo_.ViewInfo().WholeRectLinkHit()) return Contains(rect, p);
    if (Contains(imageRect, p)) return true;
    TRect caption = captionRect;
    // Stretches the caption area back to the image's edge, so the gap between image and text also
    // selects the link. For small images this is the left edge; for large images it is the top
    // edge.
    if (groupViewInfo_.LinksUseSmallImages()) caption.Left = std::min(caption.Left, imageRect.Right);
    else caption.Top = std::min(caption.Top, imageRect.Bottom);
    return Contains(caption, p);
}

// ---- groups

TnbNavBarGroupViewInfo::TnbNavBarGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group, bool captionVisible,
                                               bool itemsVisible)
    : viewInfo_(viewInfo), group_(group), captionVisible_(captionVisible), itemsVisible_(itemsVisible),
      captionFont_(std::make_unique<TFont>()) {
    CreateInfo();
}

void TnbNavBarGroupViewInfo::CreateInfo() {
    links_.clear();
    // A group that hides its items, or hosts a control instead of links, gets no link view infos.
    if (!ItemsVisible() || ControlShown()) return;
    for (int i = 0; i < group_.LinkCount(); ++i) {
        TnbNavBarItemLink* link = group_.LinkAt(i);
        // Only links whose item exists and is visible get a view info, so index i here may differ
        // from the link's index in the group.
        if (link->Item() && link->Item()->Visible())
            links_.push_back(viewInfo_.Painter().CreateLinkViewInfo(*this, *link, true, true));
    }
}

TnbNavBarLinkViewInfo* TnbNavBarGroupViewInfo::LinkViewInfoOf(const TnbNavBarItemLink* link) const {
    for (auto& info : links_)
        if (&info->Link() == link) return info.get();
    return nullptr;
}

int TnbNavBarGroupViewInfo::IndexOfLinkViewInfo(const TnbNavBarLinkViewInfo* info) const {
    for (size_t i = 0; i < links_.size(); ++i)
        if (links_[i].get() == info) return int(i);
    return -1;
}

bool TnbNavBarGroupViewInfo::CaptionVisible() const {
    // The group's own ShowCaption is ignored unless the view honours it. The bar-wide
    // ShowGroupCaptions and the flag passed in can always hide the caption.
    return captionVisible_ && viewInfo_.Bar().ShowGroupCaptions() && (group_.ShowCaption() || !viewInfo_.OwnCaptionFlagHonoured());
}

bool TnbNavBarGroupViewInfo::ItemsVisible() const { return itemsVisible_ && viewInfo_.ItemsLaidOut(group_); }
bool TnbNavBarGroupViewInfo::ControlShown() const { return group_.ShowControl() && group_.Control(); }
bool TnbNavBarGroupViewInfo::UsesSmallImages() const { return !viewInfo_.GroupLargeImagesAllowed() || group_.UseSmallImages(); }
// Small images are used whenever the view disallows large ones, whatever the group asks for.
bool TnbNavBarGroupViewInfo::LinksUseSmallImages() const {
    return !viewInfo_.LinkLargeImagesAllowed() || group_.LinksUseSmallImages();
}
bool TnbNavBarGroupViewInfo::IsIconView() const { return viewInfo_.IconViewAllowed() && group_.ShowAsIconView(); }
int TnbNavBarGroupViewInfo::ImageHeight() const { return UsesSmallImages() ? viewInfo_.SmallImageHeight() : viewInfo_.LargeImageHeight(); }
int TnbNavBarGroupViewInfo::ImageWidth() const { return UsesSmallImages() ? viewInfo_.SmallImageWidth() : viewInfo_.LargeImageWidth(); }

bool TnbNavBarGroupViewInfo::CaptionImageVisible() const {
    if (!viewInfo_.CaptionImageShown()) return false;
    if (captionImageRect.Left < captionRect.Left || captionImageRect.Right > captionRect.Right) return false;
    // The caption image shows only inside the caption horizontally, and left of the sign when a
    // sign is drawn.
    return !viewInfo_.CaptionSignShown() || captionImageRect.Right < captionSignRect.Left;
}

bool TnbNavBarGroupViewInfo::CaptionSignVisible() const {
    return viewInfo_.CaptionSignShown() && captionSignRect.Left >= captionRect.Left && captionSignRect.Right <= captionRect.Right;
}

uint32_t TnbNavBarGroupViewInfo::State() const {
    uint32_t state = 0;
    const bool active = &group_ == viewInfo_.Bar().ActiveGroup();
    TnbCustomNavBar& bar = viewInfo_.Bar();
    if (active && viewInfo_.ShowsActiveState()) state |= sActive;
    if (viewInfo_.GroupExpanded(group_)) state |= sExpanded;
    if (bar.HotTrackedGroup() == &group_) state |= sHotTracked;
    if (bar.PressedGroup() == &group_) state |= sPressed;
    // Only the active group can be special, and only when the view has a special group and the bar
    // shows it.
    if (active && viewInfo_.HasSpecialGroup() && bar.ShowSpecialGroup()) state |= sSpecial;
    if (!bar.EnabledWithParents()) state |= sDisabled;
    return state;
}

// Writes the group's own style for its state through own, falling back to the header style, and
// returns the default style index to resolve against. Disabled plays no part in the choice.
int TnbNavBarGroupViewInfo::CaptionStyleIndex(const TnbNavBarStyleItem*& own) const {
    const uint32_t state = State();
    const bool active = &group_ == viewInfo_.Bar().ActiveGroup();
    const TnbStyleState styleState = state & sPressed ? ssPressed : state & sHotTracked ? ssHotTracked : ssNormal;
    if (active) own = group_.Style(styleState == ssPressed ? gsHeaderActivePressed : styleState == ssHotTracked ? gsHeaderActiveHotTracked : gsHeaderActive);
    else own = group_.Style(styleState == ssPressed ? gsHeaderPressed : styleState == ssHotTracked ? gsHeaderHotTracked : gsHeader);
    if (!own) own = group_.Style(gsHeader);
    return GroupCaptionDefaultStyle(active, styleState);
}

TnbNavBarGroupViewInfo::Look TnbNavBarGroupViewInfo::CaptionLook() const {
    const TnbNavBarStyleItem* own = nullptr;
    const int index = CaptionStyleIndex(own);
    return viewInfo_.ResolveLook(own, index);
}

TnbNavBarGroupViewInfo::Look TnbNavBarGroupViewInfo::BackgroundLook() const {
    return viewInfo_.ResolveLook(group_.Style(gsBackground), dsGroupBackground);
}

TnbNavBarGroupViewInfo::Look TnbNavBarGroupViewInfo::ControlLook() const {
    Look look = viewInfo_.ResolveLook(group_.Style(gsControl), dsGroupControl);
    // When either control colour is clNone, both gradient colours, alphas and mode come from the
    // background look. The control's image is kept.
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const Look background = BackgroundLook();
    look.color1 = background.color1;
    look.color2 = background.color2;
    look.alpha1 = background.alpha1;
    look.alpha2 = background.alpha2;
    look.mode = background.mode;
    return look;
}

void TnbNavBarGroupViewInfo::AdjustControl() {
    TnbNavBarGroupControl* control = group_.Control();
    if (!control) return;
    if (ItemsVisible() && group_.ShowControl()) {
        const int border = viewInfo_.ControlBorderWidth();
        TRect r = Rect(itemsRect.Left + border, itemsRect.Top + border, itemsRect.Right - border, itemsRect.Bottom - border);
        // A visible caption pushes the control's top to the caption bottom, replacing the top
        // border inset.
        if (CaptionVisible()) r.Top = captionRect.Bottom;
        control->AdjustControl(r, true);
    } else {
        // With items hidden, the control is given the caption rectangle and false.
        control->AdjustControl(captionRect, false);
    }
}

TColor TnbNavBarGroupViewInfo::BorderColor() const { return CaptionLook().color1; }

TColor TnbNavBarGroupViewInfo::SignColor() const { return captionFont_->Color(); }

TCustomImageList* TnbNavBarGroupViewInfo::ImageList() const {
    return UsesSmallImages() ? viewInfo_.Bar().SmallImages() : viewInfo_.Bar().LargeImages();
}

TnbNavBarGroupViewInfo::Look TnbNavBarViewInfo::ResolveLook(const TnbNavBarStyleItem* own, int defaultIndex) const {
    TnbNavBarGroupViewInfo::Look look;
    // Each attribute is resolved on its own, so the group's style can set some values while the
    // defaults supply the rest.
    look.image = &Resolve(own, savImage, defaultIndex).Image();
    look.color1 = Resolve(own, savBackColor, defaultIndex).BackColor();
    look.color2 = Resolve(own, savBackColor2, defaultIndex).BackColor2();
    look.alpha1 = Resolve(own, savAlphaBlending, defaultIndex).AlphaBlending();
    look.alpha2 = Resolve(own, savAlphaBlending2, defaultIndex).AlphaBlending2();
    look.mode = Resolve(own, savGradientMode, defaultIndex).GradientMode();
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarViewInfo::BackgroundLook() const { return ResolveLook(bar_.BarStyle(bsBackground), dsBackground); }

// Without an image list, large images default to 32 pixels and small ones to 16.
int TnbNavBarViewInfo::LargeImageWidth() const { return bar_.LargeImages() ? bar_.LargeImages()->Width() : 32; }
int TnbNavBarViewInfo::LargeImageHeight() const { return bar_.LargeImages() ? bar_.LargeImages()->Height() : 32; }
int TnbNavBarViewInfo::SmallImageWidth() const { return bar_.SmallImages() ? bar_.SmallImages()->Width() : 16; }
int TnbNavBarViewInfo::SmallImageHeight() const { return bar_.SmallImages() ? bar_.SmallImages()->Height() : 16; }

TCustomImageList* TnbNavBarLinkViewInfo::ImageList() const {
    const TnbCustomNavBar& bar = groupViewInfo_.ViewInfo().Bar();
    return groupViewInfo_.LinksUseSmallImages() ? bar.SmallImages() : bar.LargeImages();
}

TColor TnbNavBarLinkViewInfo::FontColor() const { return clNone; }

int TnbNavBarGroupViewInfo::CaptionHeight() const { return viewInfo_.CaptionHeightAddOn() + FontTextHeight(*captionFont_); }

void TnbNavBarGroupViewInfo::CalculateBounds(int left, int top) {
    TnbCustomNavBar& bar = viewInfo_.Bar();
    const int clientWidth = bar.ClientWidth();
    const bool active = &group_ == bar.ActiveGroup();
    (void)active;
    const TnbNavBarStyleItem* own = nullptr;
    const int captionIndex = CaptionStyleIndex(own);
    captionFont_->Assign(ResolveStyle(own, savFont, bar.DefaultStyles().GetStyle(captionIndex)).Font());
    AdjustCaptionFont(*captionFont_);
    // Colour fallback order: the resolved font colour, then CaptionFontColor, then clWindowText.
    if (captionFont_->Color() == clNone) captionFont_->SetColor(CaptionFontColor() == clNone ? clWindowText : CaptionFontColor());
    // 1, 2: the caption and its text area.
    captionRect = Rect(left, top, clientWidth - left, top);
    if (viewInfo_.CaptionButtonRoom()) {
        TnbNavBarGroup* activeGroup = bar.ActiveGroup();
        const bool next = activeGroup && group_.Index() == activeGroup->Index() + 1;
        // When CaptionButtonRoom is set, the active group and the group right after it lose
        // CaptionHeight + 2 pixels at the right.
        if (active || next) captionRect.Right -= CaptionHeight() + 2;
    }
    captionImageRect = captionSignRect = captionTextRect = TRect{};
    if (CaptionVisible()) {
        captionRect.Bottom = top + CaptionHeight();
        captionTextRect = Rect(captionRect.Left + 2, captionRect.Top + 1, captionRect.Right - 2, captionRect.Bottom - 1);
        // 3: the caption image, which may make the caption grow.
        if (viewInfo_.CaptionImageShown()) {
            const int left0 = captionRect.Left + viewInfo_.CaptionImageLeftOffset();
            captionImageRect = Rect(left0, captionRect.Bottom - ImageHeight(), left0 + ImageWidth(), captionRect.Bottom);
            const int d = viewInfo_.CaptionGrowsAroundImage() ? viewInfo_.CaptionHeightAddOn() : 0;
            // Take caption 0..20 with a 32-pixel image and the caption growing with addOn d 4. The
            // image top is -12, and -12 - 8 < 0, so e = 8 + 12 = 20. The caption becomes 0..40 and
            // the image moves by 16 to 4..36.
            if (captionImageRect.Top - 2 * d < captionRect.Top) {
                const int e = captionRect.Top + 2 * d - captionImageRect.Top;
                captionRect.Bottom += e;
                captionTextRect.Bottom += e;
                if (!viewInfo_.CaptionGrowsAroundImage()) {
                    // A caption that does not grow around the image moves down by e instead,
                    // keeping its height.
                    captionRect.Top += e;
                    captionTextRect.Top += e;
                }
                OffsetRect(captionImageRect, 0, e - d);
            } else {
                // Centres a smaller image vertically. With caption 0..30 and a 16-pixel image
                // starting at 14, the offset is 8 - 15 = -7, so the image ends up at 7..23.
                OffsetRect(captionImageRect, 0, captionImageRect.Height() / 2 - captionRect.Height() / 2);
            }
            captionTextRect.Left = captionImageRect.Right + viewInfo_.CaptionImageToTextGap();
        }
        // 4: the expand sign at the right end.
        if (viewInfo_.CaptionSignShown()) {
            const int size = viewInfo_.ExpandSignSize();
            // a is the margin above and below the sign, and is reused at the right edge and before
            // the text. With caption height 24 and sign size 16, a is 4 and the sign's top is 5
            // below the caption's top.
            const int a = (captionRect.Height() - size) / 2;
            captionSignRect.Top = captionRect.Top + a + 1;
            captionSignRect.Bottom = captionSignRect.Top + size;
            captionSignRect.Right = captionRect.Right - a;
            captionSignRect.Left = captionSignRect.Right - size;
            captionTextRect.Right = captionSignRect.Left - a;
        }
    }
    // 5: the whole group.
    rect = Rect(captionRect.Left, captionRect.Top, clientWidth - left, captionRect.Bottom);
    if (ItemsVisible() && ControlShown()) {
        // The hosted panel takes its recorded height inside a border on either side.
        rect.Bottom = captionRect.Bottom + group_.Control()->OriginalHeight() + 2 * viewInfo_.ControlBorderWidth();
    } else if (ItemsVisible()) {
        const int margin = viewInfo_.LinksAreaMargin();
        int x = left, y = captionRect.Bottom + margin;
        int bottom = captionRect.Bottom + margin;
        for (size_t i = 0; i < links_.size(); ++i) {
            TnbNavBarLinkViewInfo& link = *links_[i];
            link.CalculateBounds(x, y);
            if (IsIconView()) {
                // A link that pushes past the caption's right edge is laid out again at left, on a
                // new row at its own bottom. The first link never wraps.
                if (link.rect.Right > captionRect.Right && i > 0) link.CalculateBounds(left, link.rect.Bottom);
                x = link.rect.Right;
                // A wrapped row starts below the link that wrapped.
                y = link.rect.Top;
            } else {
                y = link.rect.Bottom;
            }
            // The group's bottom follows the last link laid out.
            bottom = link.rect.Bottom;
        }
        rect.Bottom = bottom + margin;
    }
    // 6: the bar may give an expanded group a client height of its own.
    if (group_.Expanded() && bar.OnCalcGroupClientHeight) {
        // The handler gets the client height (the group minus its caption) and may change it; the
        // caption height is added back afterwards.
        int height = rect.Height() - captionRect.Height();
        bar.OnCalcGroupClientHeight(&bar, *this, height);
        rect.Bottom = rect.Top + captionRect.Height() + height;
    }
    // 7: the client area under the caption.
    itemsRect = Rect(captionRect.Left, captionRect.Bottom, rect.Right, rect.Bottom);
}

void TnbNavBarGroupViewInfo::Offset(int dx, int dy) {
    for (TRect* r : {&captionRect, &captionImageRect, &captionSignRect, &captionTextRect, &itemsRect, &rect}) OffsetRect(*r, dx, dy);
    for (auto& link : links_) link->Offset(dx, dy);
}

void TnbNavBarGroupViewInfo::Grow(int dx, int dy) {
    rect.Right += dx;
    rect.Bottom += dy;
    itemsRect.Right += dx;
    itemsRect.Bottom += dy;
    // Links above the top visible one scroll out, so that it starts where the first link did.
    int above = 0;
    // Adds up the heights of the links above the top visible index. For example, top index 2 with
    // 20-pixel links gives 40, and every link moves up 40. Hidden links have no view info and add
    // nothing; min keeps the index inside the count.
    for (int i = 0; i < std::min(group_.TopVisibleLinkIndex(), group_.LinkCount()); ++i)
        if (TnbNavBarLinkViewInfo* link = LinkViewInfoOf(group_.LinkAt(i))) above += link->rect.Height();
    for (auto& link : links_) link->Offset(0, -above);
}

// ---- the bar

TnbNavBarViewInfo::TnbNavBarViewInfo(TnbNavBarPainter& painter) : painter_(painter), bar_(painter.Bar()) {}
TnbNavBarViewInfo::~TnbNavBarViewInfo() = default;

const TnbBaseNavBarStyle& TnbNavBarViewInfo::Resolve(const TnbNavBarStyleItem* style, TnbBarStyleAssignedValue attribute,
                                                      int defaultIndex) const {
    return ResolveStyle(style, attribute, bar_.DefaultStyles().GetStyle(defaultIndex));
}

void TnbNavBarViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) { ResetBaseDefaultStyle(styles, index); }

int TnbNavBarViewInfo::SpaceBetweenGroups() const {
    // A gap that is not positive falls back to the view's default.
    return bar_.SpaceBetweenGroups() > 0 ? bar_.SpaceBetweenGroups() : DefaultSpaceBetweenGroups();
}

void TnbNavBarViewInfo::CreateInfo() {
    groups_.clear();
    // Without group captions, only the active group is shown, and it gets a view info even if it
    // is hidden.
    if (!bar_.ShowGroupCaptions()) {
        if (TnbNavBarGroup* active = bar_.ActiveGroup()) groups_.push_back(painter_.CreateGroupViewInfo(*this, *active, true, true));
        return;
    }
    TnbNavBarGroups& groups = bar_.Groups();
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.Items(i)->Visible()) groups_.push_back(painter_.CreateGroupViewInfo(*this, *groups.Items(i), true, true));
}

void TnbNavBarViewInfo::GroupCaptionClicked(TnbNavBarGroup& group) {
    if (GroupClickTakesAlternativeAction(group)) AlternativeAction(group);
    else ActivateGroup(group);
}

void TnbNavBarViewInfo::ClearRects() { topScrollButtonRect = bottomScrollButtonRect = hintRect = TRect{}; }

void TnbNavBarViewInfo::AdjustControls() {
    TnbNavBarGroups& groups = bar_.Groups();
    for (int i = 0; i < groups.Count(); ++i) {
        TnbNavBarGroup& group = *groups.Items(i);
        if (TnbNavBarGroupViewInfo* info = GroupViewInfoOf(&group)) info->AdjustControl();
        else if (TnbNavBarGroupControl* control = group.Control()) control->AdjustControl(Rect(0, 0, bar_.Width(), bar_.Height()), false);
    }
}

void TnbNavBarViewInfo::CalculateBounds() {
    ClearRects();
    // The first group starts one gap below the top, and each later group starts one gap below the
    // previous one's bottom. With a gap of 5, a group ending at 60 puts the next at 65.
    int y = SpaceBetweenGroups();
    for (auto& group : groups_) {
        group->CalculateBounds(GroupsLeft(), y);
        y = group->rect.Bottom + SpaceBetweenGroups();
    }
}

TnbNavBarGroupViewInfo* TnbNavBarViewInfo::ActiveGroupViewInfo() { return GroupViewInfoOf(bar_.ActiveGroup()); }

TnbNavBarGroupViewInfo* TnbNavBarViewInfo::GroupViewInfoOf(const TnbNavBarGroup* group) const {
    for (auto& info : groups_)
        if (&info->Group() == group) return info.get();
    return nullptr;
}

TnbNavBarLinkViewInfo* TnbNavBarViewInfo::LinkViewInfoOf(const TnbNavBarItemLink* link) const {
    for (auto& group : groups_)
        if (TnbNavBarLinkViewInfo* info = group->LinkViewInfoOf(link)) return info;
    return nullptr;
}

void TnbNavBarViewInfo::CalculateScrollButtons() {
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    if (!active) return;
    const TRect& items = active->itemsRect;
    const int width = ScrollButtonWidth(), height = ScrollButtonHeight();
    // Cleared first, so the two state queries decide only whether each button is enabled. A
    // disabled button keeps an empty rectangle.
    topScrollButtonRect = bottomScrollButtonRect = TRect{};
    if (!(TopScrollButtonState() & sDisabled)) {
        topScrollButtonRect = Rect(items.Right - width, items.Top, items.Right, items.Top + height);
        OffsetRect(topScrollButtonRect, -ScrollButtonHorizontalOffset(), ScrollButtonVerticalOffset());
    }
    if (!(BottomScrollButtonState() & sDisabled)) {
        bottomScrollButtonRect = Rect(items.Right - width, items.Top, items.Right, items.Top + height);
        // With the items area at top 100 and 200 high, a 16-pixel button and a vertical offset of
        // 2, the bottom button runs from 282 to 298.
        OffsetRect(bottomScrollButtonRect, -ScrollButtonHorizontalOffset(), -ScrollButtonVerticalOffset() + items.Height() - height);
    }
}

uint32_t TnbNavBarViewInfo::TopScrollButtonState() {
    uint32_t state = topButtonHeld ? uint32_t(sPressed) : 0u;
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    // Disabled with no active group, no links, or when already scrolled to the top.
    if (!active || active->LinkCount() == 0 || active->Group().TopVisibleLinkIndex() <= 0) state |= sDisabled;
    if (Contains(topScrollButtonRect, mousePoint)) state |= sHotTracked;
    return state;
}

uint32_t TnbNavBarViewInfo::BottomScrollButtonState() {
    uint32_t state = bottomButtonHeld ? uint32_t(sPressed) : 0u;
    TnbNavBarGroupViewInfo* active = ActiveGroupViewInfo();
    // Disabled when the last link already ends inside the group, or the top visible index has
    // reached the last link.
    if (!active || active->LinkCount() == 0 ||
        active->LinkViewInfo(active->LinkCount() - 1).rect.Bottom <= active->rect.Bottom ||
        active->Group().TopVisibleLinkIndex() >= active->Group().LinkCount() - 1)
        state |= sDisabled;
    if (Contains(bottomScrollButtonRect, mousePoint)) state |= sHotTracked;
    return state;
}

void TnbNavBarViewInfo::CalculateHint(const TPoint& p) {
    hintText.clear();
    hintRect = TRect{};
    hintText = HintText(p);
    hintRect = HintRect(p, hintText);
}

std::u16string TnbNavBarViewInfo::HintText(const TPoint& p) const {
    std::u16string text;
    if (TnbNavBarGroup* group = GroupAtCaption(p)) {
        text = group->Hint();
        if (bar_.OnGetGroupHint) bar_.OnGetGroupHint(&bar_, group, text);
    } else if (TnbNavBarItemLink* link = LinkAtSelectablePoint(p)) {
        text = link->Item()->Hint();
        if (bar_.OnGetLinkHint) bar_.OnGetLinkHint(&bar_, link, text);
    }
    return GetShortHint(text);
}

TRect TnbNavBarViewInfo::MeasuredHint(const std::u16string& text) const {
    TRect rect = Rect(0, 0, bar_.ClientWidth(), 0);
    MeasureText(bar_.DefaultStyles().GetStyle(dsHint).Font(), text, rect, DT_NOPREFIX | DT_WORDBREAK);
    // The width is capped at the client width for wrapping, and then 6 pixels of padding are added
    // each way.
    rect.Right += 6;
    rect.Bottom += 6;
    return rect;
}

TRect TnbNavBarViewInfo::HintBesideMouse(TRect rect, const TPoint& p) const {
    const TPoint screen = bar_.ClientToScreen(p);
    // Places the hint 20 pixels to the right of the mouse, in screen coordinates.
    OffsetRect(rect, screen.X + 20, screen.Y);
    return rect;
}

TRect TnbNavBarViewInfo::HintRect(const TPoint& p, const std::u16string& text) const {
    TRect rect = MeasuredHint(text);
    // The hint-rectangle handlers take a non-const view info, hence the const_cast.
    auto& self = const_cast<TnbNavBarViewInfo&>(*this);
    if (TnbNavBarGroup* group = GroupAtCaption(p)) {
        if (bar_.OnCalcGroupHintRect) bar_.OnCalcGroupHintRect(&bar_, group, self, rect);
    } else if (TnbNavBarItemLink* link = LinkAtSelectablePoint(p)) {
        if (bar_.OnCalcLinkHintRect) bar_.OnCalcLinkHintRect(&bar_, link, self, rect);
    }
    return HintBesideMouse(rect, p);
}

TnbNavBarGroupViewInfo* TnbNavBarViewInfo::GroupViewInfoAtCaption(const TPoint& p) const {
    for (auto& group : groups_)
        if (!(group->Group().ComponentState() & csDestroying) && Contains(group->captionRect, p)) return group.get();
    return nullptr;
}

TnbNavBarGroupViewInfo* TnbNavBarViewInfo::GroupViewInfoAtItems(const TPoint& p) const {
    for (auto& group : groups_)
        if (!(group->Group().ComponentState() & csDestroying) && Contains(group->rect, p) && !Contains(group->captionRect, p))
            return group.get();
    return nullptr;
}

TnbNavBarGroup* TnbNavBarViewInfo::GroupAtCaption(const TPoint& p) const {
    TnbNavBarGroupViewInfo* info = GroupViewInfoAtCaption(p);
    return info ? &info->Group() : nullptr;
}

TnbNavBarGroup* TnbNavBarViewInfo::GroupAtItems(const TPoint& p) const {
    TnbNavBarGroupViewInfo* info = GroupViewInfoAtItems(p);
    return info ? &info->Group() : nullptr;
}

TnbNavBarLinkViewInfo* TnbNavBarViewInfo::LinkViewInfoAt(const TPoint& p) const {
    TnbNavBarGroupViewInfo* group = GroupViewInfoAtItems(p);
    if (!group) return nullptr;
    for (int i = 0; i < group->LinkCount(); ++i)
        if (Contains(group->LinkViewInfo(i).rect, p)) return &group->LinkViewInfo(i);
    return nullptr;
}

TnbNavBarLinkViewInfo* TnbNavBarViewInfo::SelectableLinkViewInfoAt(const TPoint& p) const {
    // Scroll buttons lie over the links and take the hit first.
    if (Contains(topScrollButtonRect, p) || Contains(bottomScrollButtonRect, p)) return nullptr;
    TnbNavBarGroupViewInfo* group = GroupViewInfoAtItems(p);
    if (!group) return nullptr;
    for (int i = 0; i < group->LinkCount(); ++i)
        if (group->LinkViewInfo(i).SelectableAt(p)) return &group->LinkViewInfo(i);
    return nullptr;
}

TnbNavBarItemLink* TnbNavBarViewInfo::LinkAtSelectablePoint(const TPoint& p) const {
    TnbNavBarLinkViewInfo* info = SelectableLinkViewInfoAt(p);
    // Links without a group or an item are not reported.
    if (!info || !info->Link().Group() || !info->Link().Item()) return nullptr;
    return &info->Link();
}

namespace {

// The insertion index of a drop between before and after.
int DropIndex(const TnbDropPosition& drop) {
    // Between two links the index is that of the later one. With only a link before, the drop goes
    // to the end. Otherwise, including an empty group, it goes to 0.
    if (drop.before && drop.after) return drop.after->Link().Index();
    if (drop.before) return drop.group->Group().LinkCount();
    return 0;
}

}  // namespace

TnbDropPosition TnbNavBarViewInfo::DropPosition(const TPoint& p) const {
    TnbDropPosition drop;
    drop.group = GroupViewInfoAtItems(p);
    if (!drop.group) {
        drop.group = GroupViewInfoAtCaption(p);
        if (!drop.group) return drop;
        // A drop on a caption goes before the first link, at index 0.
        if (drop.group->LinkCount() > 0) drop.after = &drop.group->LinkViewInfo(0);
        drop.index = 0;
        return drop;
    }
    if (drop.group->IsIconView()) return IconViewDropPosition(p);
    TnbNavBarGroupViewInfo& group = *drop.group;
    if (TnbNavBarLinkViewInfo* link = LinkViewInfoAt(p)) {
        const int k = group.IndexOfLinkViewInfo(link);
        // The upper half of a link drops before it, and the lower half drops after it.
        if (p.Y < link->rect.Top + link->rect.Height() / 2) {
            if (k > 0) drop.before = &group.LinkViewInfo(k - 1);
            drop.after = link;
        } else {
            drop.before = link;
            if (k + 1 < group.LinkCount()) drop.after = &group.LinkViewInfo(k + 1);
        }
    } else if (group.LinkCount() > 0) {
        // Space above the first link drops at the start; any other empty space drops at the end.
        if (p.Y < group.LinkViewInfo(0).rect.Top) drop.after = &group.LinkViewInfo(0);
        else drop.before = &group.LinkViewInfo(group.LinkCount() - 1);
    }
    drop.index = DropIndex(drop);
    return drop;
}

TnbDropPosition TnbNavBarViewInfo::IconViewDropPosition(const TPoint& p) const {
    TnbDropPosition drop;
    drop.group = GroupViewInfoAtItems(p);
    if (!drop.group) return drop;
    TnbNavBarGroupViewInfo& group = *drop.group;
    const int count = group.LinkCount();
    auto at = [&group, count](int i) { return i >= 0 && i < count ? &group.LinkViewInfo(i) : nullptr; };
    if (TnbNavBarLinkViewInfo* link = LinkViewInfoAt(p)) {
        const int k = group.IndexOfLinkViewInfo(link);
        // Icon rows split each link into left and right halves.
        if (p.X < link->rect.Left + link->rect.Width() / 2) {
            drop.before = at(k - 1);
            drop.after = link;
        } else {
            drop.before = link;
            drop.after = at(k + 1);
        }
    } else if (count > 0) {
        if (p.Y < at(0)->rect.Top) {
            drop.after = at(0);
        } else if (p.Y > at(count - 1)->rect.Top) {
            drop.before = at(count - 1);
        } else {
            // Every link whose rows cover p.Y is visited without stopping, so the last such link
            // decides the result.
            for (int i = 0; i < count; ++i) {
                const TRect& r = at(i)->rect;
                if (p.Y < r.Top || p.Y >= r.Bottom) continue;
                if (p.X >= r.Right) {
                    drop.before = at(i);
                    drop.after = at(i + 1);
                } else {
                    drop.after = at(i);
                    drop.before = at(i - 1);
                }
            }
        }
    }
    drop.index = DropIndex(drop);
    return drop;
}
