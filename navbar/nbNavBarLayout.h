// The layout of a navigation bar: the bar's view info turns groups and links into rectangles in
// client coordinates and answers the geometric questions of the control (which caption, which
// link, which scroll button, where a dropped link goes). Views refine it through their painter.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "graphics/Graphics.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarElementPainters.h"

class TnbNavBarViewInfo;
class TnbNavBarGroupViewInfo;
class TnbNavBarLinkViewInfo;
struct TnbDropPosition;

// The height the font's text metrics give on the screen.
int FontTextHeight(TFont& font);
// Lays the text out in rect on the screen without drawing; rect gets the text's extent. Returns
// its height.
int MeasureText(TFont& font, const std::u16string& text, TRect& rect, uint32_t flags);

// Object state bits of groups, links and scroll buttons.
enum : uint32_t { sActive = 1, sDisabled = 2, sExpanded = 4, sHotTracked = 8, sPressed = 16, sSelected = 32, sSpecial = 64 };

// The painter of a view owns its layout and makes its pieces; the pending-work flags say what the
// next paint must redo.
class TnbNavBarPainter : public TPersistent {
public:
    explicit TnbNavBarPainter(TnbCustomNavBar& bar);
    ~TnbNavBarPainter() override;
    std::string ClassName() const override { return "TnbNavBarPainter"; }
    TnbCustomNavBar& Bar() const { return bar_; }
    TnbNavBarViewInfo& ViewInfo();

    virtual std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo();
    virtual std::unique_ptr<TnbNavBarGroupViewInfo> CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                        bool captionVisible, bool itemsVisible);
    virtual std::unique_ptr<TnbNavBarLinkViewInfo> CreateLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo,
                                                                      TnbNavBarItemLink& link, bool captionVisible,
                                                                      bool imageVisible);

    // The element painters this view draws with; the bases draw nothing.
    virtual const TnbBaseBackgroundPainter& BackgroundPainter() const;
    virtual const TnbBaseButtonPainter& ButtonPainter() const;
    virtual const TnbBaseGroupBackgroundPainter& GroupBackgroundPainter() const;
    virtual const TnbBaseImagePainter& ImagePainter() const;
    virtual const TnbBaseScrollButtonsPainter& ScrollButtonsPainter() const;
    virtual const TnbBaseSelectionPainter& SelectionPainter() const;
    virtual const TnbBaseGroupBorderPainter& GroupBorderPainter() const;
    virtual const TnbBaseSignPainter& SignPainter() const;
    virtual const TnbBaseDropTargetGroupPainter& DropTargetGroupPainter() const;
    virtual const TnbBaseDropTargetLinkPainter& DropTargetLinkPainter() const;

    // A change of the bar: a rebuild also recalculates, and every change redraws.
    void Invalidate(TnbNavBarChangeType kind);
    bool IsViewInfoValid() const { return !needRecalculation; }
    // Brings the layout and the off-screen picture up to date (unless the bar's update lock is
    // held) and copies the picture onto target in one block.
    void Paint(TCanvas& target, bool updateLocked);
    // Rebuilds and recalculates the layout where pending, without drawing.
    void UpdateLayout();
    TBitmap& OffscreenBitmap() { return offscreen_; }

    virtual void DrawControl(TlnfCanvas& canvas);
    virtual void DrawBackground(TlnfCanvas& canvas);
    virtual void DrawGroup(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    virtual void DrawGroupClientBackground(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    virtual void DrawGroupCaption(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    virtual void DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    virtual void DrawGroupBorder(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    // The background of a group's hosted panel, drawn on the panel's own canvas.
    virtual void DrawGroupControlBackground(TlnfCanvas& canvas, const TRect& rect, TnbNavBarGroupViewInfo& group);
    virtual void DrawDropTargetGroup(TlnfCanvas& canvas);
    virtual void DrawDropTargetLink(TlnfCanvas& canvas);
    virtual void DrawGroupLinks(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group);
    virtual void DrawLink(TlnfCanvas& canvas, TnbNavBarLinkViewInfo& link);
    virtual void DrawScrollButtons(TlnfCanvas& canvas);
    // The hint window's picture: the hint style's background, edge and text.
    virtual void DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text);
    // The hint painter's part of DrawHint, after the custom drawing events.
    void DrawHintWindow(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text);

    // The drop indicator for a drop position: a line from a to b in icon view, else a bar with an
    // arrow at each end through six points. False when nothing is to be drawn (no link on either
    // side, or an end outside the group's items area).
    struct DropIndicator {
        bool line = false;
        TPoint a{}, b{};
        TnbDropIndicatorPoints points{};
    };
    bool CalculateDropIndicator(const TnbDropPosition& drop, DropIndicator& indicator);
    virtual int DropIndicatorHeight() const { return 8; }
    virtual int DropIndicatorArrowWidth() const { return 6; }

    bool needRecreate = true, needRecalculation = true, needRedraw = true;

private:
    TnbCustomNavBar& bar_;
    std::unique_ptr<TnbNavBarViewInfo> viewInfo_;
    TBitmap offscreen_;
};

class TnbNavBarLinkViewInfo : public TObject {
public:
    TnbNavBarLinkViewInfo(TnbNavBarGroupViewInfo& groupViewInfo, TnbNavBarItemLink& link, bool captionVisible,
                          bool imageVisible);
    TnbNavBarGroupViewInfo& GroupViewInfo() const { return groupViewInfo_; }
    TnbNavBarItemLink& Link() const { return link_; }
    TnbNavBarItem* Item() const { return item_; }
    TFont& Font() const { return *font_; }

    virtual void CalculateBounds(int left, int top);
    virtual void Offset(int dx, int dy);
    virtual int CaptionHeight() const;
    virtual uint32_t CaptionTextFlags() const;
    virtual int ImageHeight() const;
    virtual int ImageWidth() const;
    virtual TRect SelectionRect() const;
    TCustomImageList* ImageList() const;
    // The link's caption colour for its state.
    virtual TColor FontColor() const;
    // A view's own change to the link font the styles gave.
    virtual void AdjustFont(TFont& font) const { (void)font; }

    bool ImageVisible() const;
    bool CaptionVisible() const { return captionVisible_; }
    int32_t ImageIndex() const;
    uint32_t State() const;
    // Where a click selects the link: the image and the caption stretched to it, or the whole link.
    bool SelectableAt(const TPoint& p) const;

    TRect rect{}, imageRect{}, captionRect{};

private:
    TnbNavBarGroupViewInfo& groupViewInfo_;
    TnbNavBarItemLink& link_;
    TnbNavBarItem* item_;
    std::unique_ptr<TFont> font_;
    bool captionVisible_, imageVisible_;
};

class TnbNavBarGroupViewInfo : public TObject {
public:
    TnbNavBarGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group, bool captionVisible, bool itemsVisible);
    TnbNavBarViewInfo& ViewInfo() const { return viewInfo_; }
    TnbNavBarGroup& Group() const { return group_; }
    TFont& CaptionFont() const { return *captionFont_; }

    // Shows the hosted panel over the items area, or hides it over the caption.
    virtual void AdjustControl();
    virtual void CreateInfo();
    virtual void CalculateBounds(int left, int top);
    virtual void Offset(int dx, int dy);
    virtual void Grow(int dx, int dy);
    virtual int CaptionHeight() const;

    // The caption's face as the styles (or the view's scheme) give it for the group's state.
    struct Look {
        TPicture* image = nullptr;
        TColor color1 = clWhite, color2 = clWhite;
        uint8_t alpha1 = 255, alpha2 = 255;
        TnbBarStyleGradientMode mode = gmHorizontal;
    };
    virtual Look CaptionLook() const;
    virtual Look BackgroundLook() const;
    // The hosted panel's background: the control style, or the group background where it has no colours.
    virtual Look ControlLook() const;
    virtual TColor CaptionFrameColor() const { return clNone; }
    virtual TColor BorderColor() const;
    virtual TColor SignColor() const;
    // The caption text colour the view gives where the style's font colour is clNone.
    virtual TColor CaptionFontColor() const { return clNone; }
    // A view's own change to the caption font the styles gave.
    virtual void AdjustCaptionFont(TFont& font) const { (void)font; }
    // The caption style for the group's state: header, active, hot-tracked and pressed forms.
    int CaptionStyleIndex(const TnbNavBarStyleItem*& own) const;
    TCustomImageList* ImageList() const;

    int LinkCount() const { return int(links_.size()); }
    TnbNavBarLinkViewInfo& LinkViewInfo(int index) const { return *links_.at(size_t(index)); }
    TnbNavBarLinkViewInfo* LinkViewInfoOf(const TnbNavBarItemLink* link) const;
    int IndexOfLinkViewInfo(const TnbNavBarLinkViewInfo* info) const;

    bool CaptionVisible() const;
    bool ItemsVisible() const;
    bool ControlShown() const;
    bool UsesSmallImages() const;
    bool LinksUseSmallImages() const;
    bool IsIconView() const;
    int ImageHeight() const;
    int ImageWidth() const;
    bool CaptionImageVisible() const;
    bool CaptionSignVisible() const;
    uint32_t State() const;

    TRect captionRect{}, captionImageRect{}, captionSignRect{}, captionTextRect{}, itemsRect{}, rect{};

private:
    TnbNavBarViewInfo& viewInfo_;
    TnbNavBarGroup& group_;
    bool captionVisible_, itemsVisible_;
    std::unique_ptr<TFont> captionFont_;
    std::vector<std::unique_ptr<TnbNavBarLinkViewInfo>> links_;
};

// Where a dropped link goes: the group, the links on either side and the insertion index (-1: none).
struct TnbDropPosition {
    TnbNavBarGroupViewInfo* group = nullptr;
    TnbNavBarLinkViewInfo* before = nullptr;
    TnbNavBarLinkViewInfo* after = nullptr;
    int index = -1;
};

class TnbNavBarViewInfo : public TObject {
public:
    explicit TnbNavBarViewInfo(TnbNavBarPainter& painter);
    ~TnbNavBarViewInfo() override;
    TnbNavBarPainter& Painter() const { return painter_; }
    TnbCustomNavBar& Bar() const { return bar_; }

    // Metrics of the view; these are the plain view's.
    virtual int ControlBorderWidth() const { return 0; }
    virtual int CaptionHeightAddOn() const { return 6; }
    virtual int CaptionImageToTextGap() const { return 4; }
    virtual int CaptionImageLeftOffset() const { return 0; }
    virtual int DefaultSpaceBetweenGroups() const { return 0; }
    virtual int ExpandSignSize() const { return 16; }
    virtual int GroupsLeft() const { return 0; }
    virtual int LinksAreaMargin() const { return 8; }
    virtual int LargeLinkVerticalMargin() const { return 6; }
    virtual int SmallLinkVerticalMargin() const { return 6; }
    virtual int SmallLinkImageGap() const { return 4; }
    virtual int LargeLinkImageGap() const { return 4; }
    virtual int ScrollButtonVerticalOffset() const { return 6; }
    virtual int ScrollButtonHorizontalOffset() const { return 6; }
    virtual int ScrollButtonHeight() const { return 16; }
    virtual int ScrollButtonWidth() const { return 16; }
    virtual bool ShowsActiveState() const { return true; }
    virtual bool HasSpecialGroup() const { return false; }
    virtual bool CaptionButtonRoom() const { return false; }
    virtual bool CaptionImageShown() const { return false; }
    virtual bool CaptionSignShown() const { return false; }
    virtual bool IconViewAllowed() const { return true; }
    virtual bool OwnCaptionFlagHonoured() const { return false; }
    virtual bool ItemsLaidOut(const TnbNavBarGroup& group) { return &group == bar_.ActiveGroup(); }
    // Whether the group shows as expanded: the plain views expand the active group alone.
    virtual bool GroupExpanded(const TnbNavBarGroup& group) const { return group.Expanded(); }
    virtual bool CaptionGrowsAroundImage() const { return false; }
    virtual bool GroupLargeImagesAllowed() const { return true; }
    virtual bool LinkLargeImagesAllowed() const { return true; }
    virtual bool WholeRectLinkHit() const { return false; }

    // What the bar asks for when it is resized.
    virtual TnbNavBarChangeType ResizeChangeKind() const { return doRecalc; }
    // A click on a group caption: the alternative action when the view takes it, else activation.
    virtual bool GroupClickTakesAlternativeAction(TnbNavBarGroup& group) { (void)group; return false; }
    void GroupCaptionClicked(TnbNavBarGroup& group);
    virtual void ActivateGroup(TnbNavBarGroup& group) { (void)group; }
    virtual void AlternativeAction(TnbNavBarGroup& group) { (void)group; }
    virtual void OverflowSignClicked(const TPoint& screen) { (void)screen; }
    virtual void MakeLinkVisible(TnbNavBarItemLink& link) { (void)link; }
    virtual void MakeGroupVisible(TnbNavBarGroup& group) { (void)group; }
    // Colours taken from the system or theme: made at creation, refreshed on a change.
    virtual void RefreshColors() {}

    // Navigation-pane tests at a point; nothing of the kind in the plain view.
    virtual bool IsPtHeader(const TPoint& p) const { (void)p; return false; }
    virtual bool IsPtSplitter(const TPoint& p) const { (void)p; return false; }
    virtual bool IsPtOverflowPanel(const TPoint& p) const { (void)p; return false; }
    virtual bool IsPtOverflowSign(const TPoint& p) const { (void)p; return false; }
    virtual bool SplitterAsksForOneFewerGroup(int y) const { (void)y; return false; }
    virtual bool SplitterAsksForOneMoreGroup(int y) const { (void)y; return false; }
    virtual int OverflowButtonIndexAt(const TPoint& p) const { (void)p; return -1; }
    virtual TnbNavBarGroup* OverflowButtonGroup(int index) const { (void)index; return nullptr; }

    // Puts default style index back to this view's value (the plain values here).
    virtual void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index);

    virtual void CreateInfo();
    virtual void CalculateBounds();
    virtual void CalculateScrollButtons();
    virtual void ClearRects();
    // Places every group's hosted panel; a group without a view info has its panel hidden.
    virtual void AdjustControls();

    int GroupCount() const { return int(groups_.size()); }
    TnbNavBarGroupViewInfo& GroupViewInfo(int index) const { return *groups_.at(size_t(index)); }
    TnbNavBarGroupViewInfo* ActiveGroupViewInfo();
    TnbNavBarGroupViewInfo* GroupViewInfoOf(const TnbNavBarGroup* group) const;
    TnbNavBarLinkViewInfo* LinkViewInfoOf(const TnbNavBarItemLink* link) const;

    // The style that supplies an attribute: the element's own when it assigns it, else default index.
    const TnbBaseNavBarStyle& Resolve(const TnbNavBarStyleItem* style, TnbBarStyleAssignedValue attribute, int defaultIndex) const;

    // The bar's image sizes: its image lists', else 32 and 16 pixels square.
    int LargeImageWidth() const;
    int LargeImageHeight() const;
    int SmallImageWidth() const;
    int SmallImageHeight() const;
    // The picture, colours, alphas and gradient of a style, attribute by attribute.
    TnbNavBarGroupViewInfo::Look ResolveLook(const TnbNavBarStyleItem* own, int defaultIndex) const;
    // Colours of the whole bar and its frame.
    virtual TnbNavBarGroupViewInfo::Look BackgroundLook() const;
    virtual TColor BorderColor() const { return clNone; }
    int SpaceBetweenGroups() const;

    // Mouse state the control reports: the point and which scroll button is held down.
    TPoint mousePoint{-1, -1};
    bool topButtonHeld = false, bottomButtonHeld = false;
    TRect topScrollButtonRect{}, bottomScrollButtonRect{}, hintRect{};

    uint32_t TopScrollButtonState();
    uint32_t BottomScrollButtonState();

    // The hint for the mouse point: a group caption's hint, else a selectable link's item hint, cut
    // to its short form; and its rectangle in screen coordinates, 20 right of the point.
    virtual void CalculateHint(const TPoint& p);
    virtual std::u16string HintText(const TPoint& p) const;
    virtual TRect HintRect(const TPoint& p, const std::u16string& text) const;
    // The steps of HintRect around its event: the text measured in the hint font within the
    // client width, with a margin; then the rectangle moved beside the mouse, in screen pixels.
    TRect MeasuredHint(const std::u16string& text) const;
    TRect HintBesideMouse(TRect rect, const TPoint& p) const;
    std::u16string hintText;

    // Hit tests.
    TnbNavBarGroupViewInfo* GroupViewInfoAtCaption(const TPoint& p) const;
    TnbNavBarGroupViewInfo* GroupViewInfoAtItems(const TPoint& p) const;
    TnbNavBarGroup* GroupAtCaption(const TPoint& p) const;
    TnbNavBarGroup* GroupAtItems(const TPoint& p) const;
    TnbNavBarLinkViewInfo* LinkViewInfoAt(const TPoint& p) const;
    TnbNavBarLinkViewInfo* SelectableLinkViewInfoAt(const TPoint& p) const;
    TnbNavBarItemLink* LinkAtSelectablePoint(const TPoint& p) const;
    virtual TnbDropPosition DropPosition(const TPoint& p) const;
    // Whether a group dropped on a group's items lands on that group.
    virtual bool ItemsAcceptGroups() const { return true; }
    virtual TnbDropPosition IconViewDropPosition(const TPoint& p) const;

protected:
    std::vector<std::unique_ptr<TnbNavBarGroupViewInfo>>& GroupViewInfos() { return groups_; }

private:
    TnbNavBarPainter& painter_;
    TnbCustomNavBar& bar_;
    std::vector<std::unique_ptr<TnbNavBarGroupViewInfo>> groups_;
};
