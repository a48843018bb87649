// The Office 2003 views: the task pane (an explorer bar in the task-pane colours) and the
// navigation pane: a header with the active group's caption, the active group's links, a splitter,
// one button per group and an overflow panel for the groups that do not fit.
#pragma once
#include <vector>
#include "forms/ImgList.h"
#include "forms/Menus.h"
#include "navbar/nbNavBarExplorerViews.h"
#include "navbar/nbNavBarOfficeViews.h"

// The task pane: the explorer bar in the Office 2003 task-pane colours.
class TnbNavBarOffice11ViewInfo : public TnbNavBarSchemeViewInfo {
public:
    using TnbNavBarSchemeViewInfo::TnbNavBarSchemeViewInfo;
    TnbExplorerColors Colors() const override { return TaskPaneColors(); }
    TnbBarStyleGradientMode BackgroundGradient() const override { return gmVertical; }
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
};

class TnbNavBarOffice11Painter : public TnbNavBarAdvExplorerBarPainter {
public:
    using TnbNavBarAdvExplorerBarPainter::TnbNavBarAdvExplorerBarPainter;
    std::string ClassName() const override { return "TnbNavBarOffice11Painter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    const TnbBaseButtonPainter& ButtonPainter() const override;
    const TnbBaseSignPainter& SignPainter() const override;
};

class TnbNavBarOffice11NavPaneViewInfo : public TnbNavBarOffice3ViewInfo {
public:
    explicit TnbNavBarOffice11NavPaneViewInfo(TnbNavBarPainter& painter);
    ~TnbNavBarOffice11NavPaneViewInfo() override;

    int CaptionHeightAddOn() const override { return 4; }
    int CaptionImageLeftOffset() const override { return 4; }
    int DefaultSpaceBetweenGroups() const override { return 0; }
    int GroupsLeft() const override { return 1; }
    bool CaptionImageShown() const override { return true; }
    bool IconViewAllowed() const override { return false; }
    bool CaptionGrowsAroundImage() const override { return true; }
    TnbNavBarChangeType ResizeChangeKind() const override { return doRecreate; }
    // The palette follows the system colours and the colour scheme.
    void RefreshColors() override;
    void ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) override;
    TColor BorderColor() const override;
    TnbNavBarGroupViewInfo::Look BackgroundLook() const override;

    static constexpr int kHeaderAddOn = 8, kSplitterHeight = 7, kOverflowButtonPadding = 2, kChevronWidth = 20,
                         kOverflowPanelAddOn = 8;

    void CreateInfo() override;
    void CalculateBounds() override;
    void ClearRects() override;

    // Moves up to count groups (from the last button towards the first) into the overflow panel.
    void MoveGroupsToOverflowPanel(int count, bool clearFirst);
    int HeaderHeight();
    int OverflowPanelHeight() const;
    int OverflowImageWidth() const;
    int OverflowImageHeight() const;
    TCustomImageList* OverflowImageList() const;
    int32_t OverflowImageIndex(const TnbNavBarGroup& group) const;
    TFont& HeaderFont() const { return *headerFont_; }
    // The header's face and its text colour: the header style's, else the scheme's.
    TnbNavBarGroupViewInfo::Look HeaderLook() const;
    TColor HeaderFontColor() const;
    TnbNavBarGroupViewInfo::Look OverflowPanelLook() const;
    TnbNavBarGroupViewInfo::Look SplitterLook() const;

    bool IsPtHeader(const TPoint& p) const override;
    bool IsPtSplitter(const TPoint& p) const override;
    bool IsPtOverflowPanel(const TPoint& p) const override;
    bool IsPtOverflowSign(const TPoint& p) const override;
    bool SplitterAsksForOneFewerGroup(int y) const override;
    bool SplitterAsksForOneMoreGroup(int y) const override;
    int OverflowButtonIndexAt(const TPoint& p) const override;
    TnbNavBarGroup* OverflowButtonGroup(int index) const override;
    std::u16string HintText(const TPoint& p) const override;
    // Over the overflow panel, the hint rectangle goes through the bar's
    // OnCalcNavigationPaneOverflowPanelHintRect with the group of the button under the mouse.
    TRect HintRect(const TPoint& p, const std::u16string& text) const override;
    // The content area takes no groups; a link dropped on the active group's button goes to the
    // content area, before its first link.
    bool ItemsAcceptGroups() const override { return false; }
    TnbDropPosition DropPosition(const TPoint& p) const override;

    // The chevron's customisation menu, rebuilt each time it is shown.
    void OverflowSignClicked(const TPoint& screen) override;
    void BuildCustomizeMenu();
    TPopupMenu& CustomizeMenu() { return *customizeMenu_; }
    TImageList& CustomizeImages() { return *customizeImages_; }
    // Index of the first of the menu's own three images (after the bar's small images).
    int MenuImageBase() const;

    struct OverflowEntry {
        TnbNavBarGroup* group;
        TRect imageRect{}, buttonRect{};
    };
    std::vector<OverflowEntry> overflowEntries;
    int overflowShownCount = 0;
    TRect headerBounds{}, splitterBounds{}, overflowBounds{}, overflowSignBounds{};

private:
    void PlaceOverflowPanel(int left, int top);
    void Stretch();
    std::unique_ptr<TFont> headerFont_;
    std::unique_ptr<TImageList> customizeImages_;
    std::unique_ptr<TPopupMenu> customizeMenu_;
};

// A group button of the navigation pane: the scheme's colours for its state where the style says
// clNone, framed in the scheme's border colour.
class TnbNavBarOffice11NavPaneGroupViewInfo : public TnbNavBarGroupViewInfo {
public:
    using TnbNavBarGroupViewInfo::TnbNavBarGroupViewInfo;
    Look CaptionLook() const override;
    TColor CaptionFrameColor() const override;
};

class TnbNavBarOffice11NavPanePainter : public TnbNavBarOffice3Painter {
public:
    using TnbNavBarOffice3Painter::TnbNavBarOffice3Painter;
    std::string ClassName() const override { return "TnbNavBarOffice11NavPanePainter"; }
    std::unique_ptr<TnbNavBarViewInfo> CreateViewInfo() override;
    std::unique_ptr<TnbNavBarGroupViewInfo> CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo, TnbNavBarGroup& group,
                                                                bool captionVisible, bool itemsVisible) override;
    const TnbBaseButtonPainter& ButtonPainter() const override;

    void DrawControl(TlnfCanvas& canvas) override;
    void DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) override;
    void DrawHeader(TlnfCanvas& canvas);
    void DrawOverflowPanel(TlnfCanvas& canvas);
    void DrawSplitter(TlnfCanvas& canvas);
    void DrawBorder(TlnfCanvas& canvas);
    // While an overflow button or the chevron is hot-tracked, the hint is the overflow panel's:
    // OnCustomDrawNavigationPaneOverflowPanelHint first, then the hint painter.
    void DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) override;
    // One entry of the customisation menu (state flags: selected 0x20, checked 1, disabled 2).
    void DrawMenuItem(TCanvas& canvas, const TRect& rect, uint32_t state, const std::u16string& caption, int imageIndex);

private:
    TnbNavBarOffice11NavPaneViewInfo& PaneInfo() { return static_cast<TnbNavBarOffice11NavPaneViewInfo&>(ViewInfo()); }
};

// The six pictures of the navigation pane, made on first use: the chevron, the splitter grip,
// the two menu arrows and the default large and small group pictures.
enum TnbNavPaneBitmap : int { npbOverflow, npbSplitter, npbArrowUp, npbArrowDown, npbDefaultLarge, npbDefaultSmall, npbCount };
TBitmap& NavPaneBitmap(TnbNavPaneBitmap which);
