// The navigation bar's collection bases and the bar itself: its groups, items and styles, its view
// and painter, its options, and the mouse state that hot tracking, clicks, hints and drags keep.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "forms/Controls.h"
#include "navbar/lnfClasses.h"

// An item of one of the bar's component collections; moving it clamps the new index.
class TnbNavBarComponentCollectionItem : public TlnfComponentCollectionItem {
public:
    using TlnfComponentCollectionItem::TlnfComponentCollectionItem;
    std::string ClassName() const override { return "TnbNavBarComponentCollectionItem"; }
    virtual void InitiateAction() {}
    void SetIndex(int index) override;
};

class TnbNavBarComponentCollection : public TlnfComponentCollection {
public:
    using TlnfComponentCollection::TlnfComponentCollection;
    std::string ClassName() const override { return "TnbNavBarComponentCollection"; }
    virtual void InitiateActions();
    TnbNavBarComponentCollectionItem* Add();
    TnbNavBarComponentCollectionItem* Items(int index) const;
    // The first item whose component name equals the text exactly.
    TnbNavBarComponentCollectionItem* ItemByName(const std::string& name) const;
};

class TnbNavBarGroup;
class TnbNavBarGroups;
class TnbNavBarItems;
class TnbNavBarItem;
class TnbNavBarItemLink;
class TnbNavBarStyles;
class TnbNavBarStyleItem;
class TnbNavBarDefaultStyles;
class TnbNavBarViewInfo;
class TnbNavBarGroupViewInfo;
class TnbNavBarLinkViewInfo;
class TnbNavBarPainter;
class TnbNavBarScrollBar;
class TnbNavBarHintWindow;
class TlnfTimer;
class TnbThemeChangedNotificator;
class TCanvas;
class TCustomImageList;
class TnbLayoutStore;
enum TnbNavBarChangeType : uint8_t;

// What may be dragged and dropped in a bar.
enum : uint8_t { fAllowDragLink = 1, fAllowDropLink = 2, fAllowDragGroup = 4, fAllowDropGroup = 8 };
using TnbDragDropFlags = uint8_t;

// The bar's own cursors.
constexpr int16_t nbcrDrag = -1120, nbcrDragCopy = -1119, nbcrLinks = -1118;

// The bar's eight style references, in the order of its style properties.
enum TnbBarStyleIndex : int {
    bsBackground, bsButton, bsButtonHotTracked, bsButtonPressed, bsDropTargetGroup, bsDropTargetLink, bsHint,
    bsNavigationPaneHeader, bsBarStyleCount
};

// The navigation bar control: it owns its groups, items and styles, hands drawing to the painter
// of its view, and turns mouse input into hot tracking, pressing, clicks, link selection, group
// activation, scrolling, hints and dragging.
class TnbCustomNavBar : public TCustomControl {
public:
    explicit TnbCustomNavBar(TComponent* owner = nullptr);
    ~TnbCustomNavBar() override;
    std::string ClassName() const override { return "TnbCustomNavBar"; }

    TnbNavBarGroups& Groups() const { return *groups_; }
    TnbNavBarItems& Items() const { return *items_; }
    TnbNavBarStyles& Styles() const { return *styles_; }
    TnbNavBarDefaultStyles& DefaultStyles() const { return *defaultStyles_; }
    void SetDefaultStyles(const TnbNavBarDefaultStyles& value);
    // Every group, item and the bar itself let go of a style item that is going away.
    void ReleaseStyle(const TnbNavBarStyleItem* style);
    // Applies what was remembered while loading; stored default styles keep their values.
    void Loaded() override;

    bool AllowSelectLinks() const { return allowSelectLinks_; }
    void SetAllowSelectLinks(bool value);
    bool EachGroupHasSelectedLink() const { return eachGroupHasSelectedLink_; }
    void SetEachGroupHasSelectedLink(bool value);

    // The active group; when none is set (or it was hidden), the first visible group is taken.
    TnbNavBarGroup* ActiveGroup();
    int ActiveGroupIndex();
    void SetActiveGroupIndex(int index);
    // Asks OnActiveGroupChanging, then stores the group and reports the change.
    void SetActiveGroup(TnbNavBarGroup* group);
    int VisibleGroupCount() const;
    int HiddenGroupCount() const;

    TnbNavBarGroup* CreateGroup();

    // The view: its id is clamped to the registered views; a new view brings its own painter and
    // default styles and rebuilds the layout.
    int32_t View() const { return view_; }
    void SetView(int32_t view);
    TnbNavBarPainter& Painter();
    // Adopts a painter made elsewhere (none goes back to view 0); the View number stays.
    void SetViewStyle(std::unique_ptr<TnbNavBarPainter> painter);

    // A change of the bar's content or looks: the painter redoes the pending work on the next paint.
    void LayoutChanged(TnbNavBarChangeType kind);
    void Invalidate() override;
    void SetBounds(int left, int top, int width, int height) override;
    TRect ClientRect() const override;
    // The locked bar keeps its design-time content; it has no effect at run time.
    bool Locked() const { return locked_; }
    void SetLocked(bool value) { locked_ = value; }

    TCustomImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(TCustomImageList* value);
    TCustomImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* value);

    // The control's DragCursor is the bar's cursor for moving; DragCopyCursor the one for copying.
    TnbDragDropFlags DragDropFlags() const { return dragDropFlags_; }
    void SetDragDropFlags(TnbDragDropFlags value) { dragDropFlags_ = value; }
    int16_t DragCopyCursor() const { return dragCopyCursor_; }
    void SetDragCopyCursor(int16_t value) { dragCopyCursor_ = value; }
    int16_t HotTrackedGroupCursor() const { return hotTrackedGroupCursor_; }
    void SetHotTrackedGroupCursor(int16_t value) { hotTrackedGroupCursor_ = value; }
    int16_t HotTrackedLinkCursor() const { return hotTrackedLinkCursor_; }
    void SetHotTrackedLinkCursor(int16_t value) { hotTrackedLinkCursor_ = value; }

    int32_t NavigationPaneMaxVisibleGroups() const { return navigationPaneMaxVisibleGroups_; }
    void SetNavigationPaneMaxVisibleGroups(int32_t value);
    bool NavigationPaneOverflowPanelUseSmallImages() const { return overflowPanelUseSmallImages_; }
    void SetNavigationPaneOverflowPanelUseSmallImages(bool value) { SetAndRebuild(overflowPanelUseSmallImages_, value); }
    bool ShowGroupCaptions() const { return showGroupCaptions_; }
    void SetShowGroupCaptions(bool value) { SetAndRebuild(showGroupCaptions_, value); }
    bool ShowSpecialGroup() const { return showSpecialGroup_; }
    void SetShowSpecialGroup(bool value) { SetAndRebuild(showSpecialGroup_, value); }
    bool ShowGroupsHint() const { return showGroupsHint_; }
    void SetShowGroupsHint(bool value) { showGroupsHint_ = value; }
    bool ShowLinksHint() const { return showLinksHint_; }
    void SetShowLinksHint(bool value) { showLinksHint_ = value; }
    bool ShowNavigationPaneOverflowPanelHints() const { return showOverflowPanelHints_; }
    void SetShowNavigationPaneOverflowPanelHints(bool value) { showOverflowPanelHints_ = value; }
    int SpaceBetweenGroups() const { return spaceBetweenGroups_; }
    void SetSpaceBetweenGroups(int value);

    TnbNavBarStyleItem* BarStyle(TnbBarStyleIndex index) const { return barStyles_[index]; }
    void SetBarStyle(TnbBarStyleIndex index, TnbNavBarStyleItem* style);

    // Mouse state the layout and the painters read.
    TnbNavBarGroup* HotTrackedGroup() const { return hotTrackedGroup_; }
    TnbNavBarItemLink* HotTrackedLink() const { return hotTrackedLink_; }
    TnbNavBarGroup* PressedGroup() const { return pressedGroup_; }
    TnbNavBarItemLink* PressedLink() const { return pressedLink_; }
    TnbNavBarGroup* SourceGroup() const { return sourceGroup_; }
    TnbNavBarItemLink* SourceLink() const { return sourceLink_; }
    TPoint TargetPoint() const { return targetPoint_; }
    TPoint SourcePoint() const { return sourcePoint_; }
    bool TopScrollButtonHeld() const { return topButtonHeld_; }
    bool BottomScrollButtonHeld() const { return bottomButtonHeld_; }
    int OverflowPanelHotIndex() const { return overflowHotIndex_; }
    int OverflowPanelPressedIndex() const { return overflowPressedIndex_; }
    bool OverflowSignHot() const { return overflowSignHot_; }
    bool OverflowSignPressed() const { return overflowSignPressed_; }
    bool IsDragging() const { return dragging_; }
    bool HintShowing() const { return hintShowing_; }
    TnbNavBarScrollBar& ScrollBar() const { return *scrollBar_; }
    TnbNavBarHintWindow& HintWindow() const { return *hintWindow_; }
    TlnfTimer& HintTimer() const { return *hintTimer_; }
    TlnfTimer& ScrollTimer() const { return *scrollTimer_; }
    TlnfTimer& ActivateGroupTimer() const { return *activateGroupTimer_; }

    // Hit tests, forwarded to the layout.
    TnbNavBarGroup* GetGroupAtCaptionPos(TPoint p);
    TnbNavBarItemLink* GetLinkAtSelectedPos(TPoint p);
    bool IsTopScrollButtonVisible();
    bool IsBottomScrollButtonVisible();
    bool IsPtTopScrollButton(TPoint p);
    bool IsPtBottomScrollButton(TPoint p);

    // The bar's whole content to and from an INI-style store.
    virtual void SaveLayout(TnbLayoutStore& store, bool withStyles);
    virtual void LoadLayout(TnbLayoutStore& store, bool withStyles);

    // Runs one scroll step of the timer (scroll buttons held, or a drag over them).
    void ScrollTimerTick();
    // Fires the pending hint at once.
    void HintTimerTick();
    void ActivateGroupTimerTick();

    // Custom drawing: a handler that sets handled takes the step over.
    using TCustomDrawEvent = std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TnbNavBarViewInfo& viewInfo, bool& handled)>;
    using TCustomDrawGroupEvent = std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TnbNavBarGroupViewInfo& group, bool& handled)>;
    using TCustomDrawHintEvent = std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TObject* object,
                                                    const std::u16string& hint, const TRect& rect, bool& handled)>;
    TCustomDrawEvent OnCustomDrawBackground, OnCustomDrawBottomScrollButton, OnCustomDrawTopScrollButton,
        OnCustomDrawNavigationPaneHeader, OnCustomDrawNavigationPaneSplitter, OnCustomDrawNavigationPaneOverflowPanel;
    TCustomDrawGroupEvent OnCustomDrawGroupCaption, OnCustomDrawGroupClientBackground, OnCustomDrawGroupClientForeground;
    TCustomDrawHintEvent OnCustomDrawGroupHint, OnCustomDrawLinkHint, OnCustomDrawNavigationPaneOverflowPanelHint;
    std::function<void(TnbCustomNavBar* sender, TCanvas& canvas, TnbNavBarLinkViewInfo& link, bool& handled)> OnCustomDrawLink;
    std::function<void(TnbCustomNavBar* sender, TnbNavBarGroupViewInfo& group, int& height)> OnCalcGroupClientHeight;
    std::function<void(TnbCustomNavBar* sender, TnbNavBarGroup* group, TnbNavBarViewInfo& viewInfo, TRect& rect)> OnCalcGroupHintRect,
        OnCalcNavigationPaneOverflowPanelHintRect;
    std::function<void(TnbCustomNavBar* sender, TnbNavBarItemLink* link, TnbNavBarViewInfo& viewInfo, TRect& rect)> OnCalcLinkHintRect;
    std::function<void(TnbCustomNavBar* sender, TnbNavBarGroup* group, std::u16string& hint)> OnGetGroupHint;
    std::function<void(TnbCustomNavBar* sender, TnbNavBarItemLink* link, std::u16string& hint)> OnGetLinkHint;

    TNotifyEvent OnActiveGroupChanged;
    std::function<void(TObject* sender, TnbNavBarGroup* newGroup, bool& allow)> OnActiveGroupChanging;
    using TGroupEvent = std::function<void(TObject* sender, TnbNavBarGroup* group)>;
    using TLinkEvent = std::function<void(TObject* sender, TnbNavBarItemLink* link)>;
    TGroupEvent OnGroupClick, OnGroupHotTrack, OnGroupPress;
    TLinkEvent OnLinkClick, OnLinkHotTrack, OnLinkPress;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Paint() override;
    bool EraseBackground(TCanvas& canvas) override;
    void WndProc(TMessage& message) override;
    // New system colours or a new theme: the view's colours are made again.
    void SysColorChange() override;
    void ThemeChanged();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // With the focus, the arrow keys move a dotted frame over the active group's links and Enter
    // or Space clicks the framed link as the mouse does.
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ParentEnabledChanged() override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    void DoStartDrag(TDragObject*& dragObject) override;
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int x, int y) override;
    void DoEndDrag(TObject* target, int x, int y) override;

    virtual void DoActiveGroupChanged();
    virtual void DoGroupDragDrop(TnbNavBarGroup* group);
    virtual void DoGroupDragOver(TnbNavBarGroup* group, bool& accept);
    virtual void DoGroupHotTrack(TnbNavBarGroup* group);
    virtual void DoGroupMouseDown(TnbNavBarGroup* group);
    virtual void DoGroupMouseUp(TnbNavBarGroup* group);
    virtual void DoLinkDragDrop(TnbNavBarItemLink* link);
    virtual void DoLinkDragOver(TnbNavBarItemLink* link, bool& accept);
    virtual void DoLinkHotTrack(TnbNavBarItemLink* link);
    virtual void DoLinkMouseDown(TnbNavBarItemLink* link);
    virtual void DoLinkMouseUp(TnbNavBarItemLink* link);
    virtual void DoItemDragDrop(TnbNavBarItem* item);
    virtual void DoItemDragOver(TnbNavBarItem* item, bool& accept);
    virtual void DoBottomScrollButtonDown();
    virtual void DoBottomScrollButtonUp();
    virtual void DoTopScrollButtonDown();
    virtual void DoTopScrollButtonUp();
    virtual void StartOverflowPanelHint();
    virtual void StartGroupHint();
    virtual void StartLinkHint();
    virtual void HideHint();
    virtual void DoOverflowPanelMouseDown();
    virtual void DoOverflowPanelMouseMove();
    virtual void DoOverflowPanelMouseUp();
    virtual void DoSplitterMouseDown();
    virtual void DoSplitterDrag();
    virtual void DoSplitterMouseUp();
    virtual void UpdateScrollBarLookAndFeel();

private:
    friend class TnbNavBarDragObject;
    void SetAndRebuild(bool& field, bool value);
    // Hover, press and held scroll buttons end (the mouse left, or the bar was disabled).
    void ForgetMouse();
    void EnabledWithParentsChanged();
    void StartHintTimer();
    void UpdateCursor();
    void InvalidateScrollButtons();
    void ScrollBarScroll(int code, int32_t& position);
    void EndDragging();
    bool DragOverScrollOrCaption();
    // The laid-out link the keys act on: the one they last reached while the active group still
    // shows it, else the group's selected link, else its first; none when it shows no link.
    TnbNavBarLinkViewInfo* KeyLinkViewInfo();
    bool IsLoadingOrDestroying() const { return ComponentState() & (csLoading | csDestroying); }

    std::unique_ptr<TnbNavBarGroups> groups_;
    std::unique_ptr<TnbNavBarItems> items_;
    std::unique_ptr<TnbNavBarStyles> styles_;
    std::unique_ptr<TnbNavBarDefaultStyles> defaultStyles_;
    std::unique_ptr<TnbNavBarPainter> painter_;
    std::unique_ptr<TnbNavBarScrollBar> scrollBar_;
    std::unique_ptr<TnbNavBarHintWindow> hintWindow_;
    std::unique_ptr<TlnfTimer> activateGroupTimer_, scrollTimer_, hintTimer_;
    std::unique_ptr<TnbThemeChangedNotificator> themeNotificator_;
    int32_t view_ = 0;
    TnbNavBarGroup* activeGroup_ = nullptr;
    // The link the arrow keys reached; only compared, never followed (it may be gone).
    const TnbNavBarItemLink* keyLink_ = nullptr;
    int loadedActiveGroupIndex_ = -1;
    bool allowSelectLinks_ = false;
    bool eachGroupHasSelectedLink_ = false;
    bool showGroupCaptions_ = true;
    bool showSpecialGroup_ = false;
    bool showGroupsHint_ = false, showLinksHint_ = false, showOverflowPanelHints_ = true;
    bool overflowPanelUseSmallImages_ = true;
    bool locked_ = false;
    int32_t navigationPaneMaxVisibleGroups_ = -1;
    int spaceBetweenGroups_ = 0;
    TCustomImageList* largeImages_ = nullptr;
    TCustomImageList* smallImages_ = nullptr;
    TnbNavBarStyleItem* barStyles_[bsBarStyleCount] = {};
    TnbDragDropFlags dragDropFlags_ = fAllowDragLink | fAllowDropLink | fAllowDragGroup | fAllowDropGroup;
    int16_t dragCopyCursor_ = nbcrDragCopy, hotTrackedGroupCursor_ = 0,
            hotTrackedLinkCursor_ = nbcrLinks;

    // Mouse state.
    TPoint sourcePoint_{0, 0}, targetPoint_{-1, -1};
    TShiftState sourceShift_ = 0;
    TnbNavBarGroup* sourceGroup_ = nullptr;
    TnbNavBarItemLink* sourceLink_ = nullptr;
    TnbNavBarGroup* pressedGroup_ = nullptr;
    TnbNavBarItemLink* pressedLink_ = nullptr;
    TnbNavBarGroup* hotTrackedGroup_ = nullptr;
    TnbNavBarItemLink* hotTrackedLink_ = nullptr;
    TnbNavBarGroup* activationCandidate_ = nullptr;
    bool topButtonHeld_ = false, bottomButtonHeld_ = false;
    bool dragging_ = false, splitterDragging_ = false;
    int overflowHotIndex_ = -1, overflowPressedIndex_ = -1;
    bool overflowSignHot_ = false, overflowSignPressed_ = false;
    bool hintShowing_ = false;
    std::unique_ptr<TDragObject> dragObject_;
};

// The published form of the bar.
class TnbNavBar : public TnbCustomNavBar {
public:
    using TnbCustomNavBar::TnbCustomNavBar;
    std::string ClassName() const override { return "TnbNavBar"; }
};
