// Page controls with their tab sheets, and the progress bar: common controls that draw
// themselves on the back buffer.
#pragma once

#include <functional>
#include <vector>

#include "forms/ExtCtrls.h"

class TPageControl;

// One page of a page control: its caption is the tab's text. The page control shows the active
// sheet and hides the others.
class TTabSheet : public TCustomControl {
public:
    explicit TTabSheet(TComponent* owner = nullptr);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    // Puts the sheet on a page control (its last page) or takes it off (nullptr).
    void SetPageControl(TPageControl* pageControl);
    // A sheet whose tab is hidden is never shown.
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool value);
    int PageIndex() const;
    std::string ClassName() const override { return "TTabSheet"; }

protected:
    void Paint() override;
    void TextChanged() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

// Tabs along the top edge, the active sheet in the area below them.
class TPageControl : public TCustomControl {
public:
    explicit TPageControl(TComponent* owner = nullptr);
    ~TPageControl() override;
    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(size_t(index)); }
    TTabSheet* ActivePage() const { return activePage_; }
    // Shows page (nullptr: none) without the change events, as a program does it. A page of
    // another control or one whose tab is hidden is refused.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
    // The tabs light up under the mouse.
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool value) { hotTrack_ = value; Invalidate(); }
    // Changes the page as a click on its tab does: OnChanging may refuse, OnChange follows.
    // False when the page did not change.
    bool SelectPage(TTabSheet* page);
    // The tab of a page (empty when its tab is hidden) and the page whose tab holds a point.
    TRect TabRect(const TTabSheet* page) const;
    TTabSheet* PageAt(int x, int y) const;
    // Where the sheets go: below the tabs, inside the frame.
    TRect DisplayRect() const;
    static constexpr int TabHeight = 20;
    void SetBounds(int left, int top, int width, int height) override;

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TPageControl"; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    void FontChanged() override { Invalidate(); }

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    // Places every sheet on the display area and shows only the active one.
    void UpdateSheets();
    int TabWidth(const TTabSheet* page) const;
    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    TTabSheet* hotPage_ = nullptr;
    bool hotTrack_ = false;
};

// A sunken bar filled from the left in proportion to Position between Min and Max.
class TProgressBar : public TCustomControl {
public:
    explicit TProgressBar(TComponent* owner = nullptr);
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Position() const { return position_; }
    // Clamped to Min..Max.
    void SetPosition(int value);
    // The filled part of the client area.
    TRect BarRect() const;
    std::string ClassName() const override { return "TProgressBar"; }

protected:
    void Paint() override;

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};
