/*
 * Tab sheets, the page control that holds them, and a progress bar, each drawn by its own Paint. A
 * sheet joins or leaves a page control only through the control's private InsertPage and
 * RemovePage. Those two keep pages_, each sheet's pageControl_ back pointer and activePage_ in
 * step, and every change ends in UpdateSheets, which lays all sheets on DisplayRect and shows only
 * the active one. Tab rectangles are measured again on each call from the captions and the
 * control's font, so PageAt and Paint agree with the current text. The progress bar's three
 * setters keep Min <= Position <= Max.
 */
#include "forms/ComCtrlsPages.h"

#include <algorithm>

#include "forms/Buttons.h"

// ---------------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
    // Sheets start hidden; UpdateSheets alone decides which one shows.
    SetColor(clBtnFace);
    SetVisible(false);
}

// Leaving the page control drops the sheet from pages_ and clears it as active or hot, so the
// control keeps no pointer to a destroyed sheet.
TTabSheet::~TTabSheet() {
    if (pageControl_) pageControl_->RemovePage(this);
}

// pageControl_ is set by InsertPage and cleared by RemovePage, not here; removal runs first, so a
// sheet is never listed on two controls.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == pageControl_) return;
    if (pageControl_) pageControl_->RemovePage(this);
    if (pageControl) pageControl->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool value) {
    if (value == tabVisible_) return;
    tabVisible_ = value;
    if (pageControl_) {
        // Hiding the active tab leaves no page active and picks no other, so every sheet stays
        // hidden until SetActivePage or SelectPage chooses one.
        if (!value && pageControl_->activePage_ == this) pageControl_->activePage_ = nullptr;
        pageControl_->UpdateSheets();
    }
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& pages = pageControl_->pages_;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(ClientRect());
    TCustomControl::Paint();
}

void TTabSheet::TextChanged() {
    if (pageControl_) pageControl_->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // The sheets are children that the window destructor deletes afterwards; clearing their back
    // pointers keeps their destructors from calling RemovePage on this control.
    for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    page->pageControl_ = this;
    page->SetParent(this);
    // The first sheet added with a visible tab becomes active; later ones wait behind it.
    if (!activePage_ && page->TabVisible()) activePage_ = page;
    UpdateSheets();
}

void TPageControl::RemovePage(TTabSheet* page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    if (activePage_ == page) activePage_ = nullptr;
    if (hotPage_ == page) hotPage_ = nullptr;
    if (!destroying_) UpdateSheets();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && (page->pageControl_ != this || !page->TabVisible())) return;
    activePage_ = page;
    UpdateSheets();
}

bool TPageControl::SelectPage(TTabSheet* page) {
    // No event fires for no page, the current page, another control's page or a hidden tab;
    // OnChanging gets allow as true and may set it false.
    if (!page || page == activePage_ || page->pageControl_ != this || !page->TabVisible()) return false;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return false;
    SetActivePage(page);
    if (OnChange) OnChange(this);
    return true;
}

void TPageControl::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    UpdateSheets();
}

TRect TPageControl::DisplayRect() const {
    // Example: at the default 289 x 193 this is (4, 24, 285, 189); the max calls keep the
    // rectangle from turning inside out on a very small control.
    return Rect(4, TabHeight + 4, std::max(4, Width() - 4), std::max(TabHeight + 4, Height() - 4));
}

void TPageControl::UpdateSheets() {
    const TRect display = DisplayRect();
    for (TTabSheet* page : pages_) {
        page->SetBounds(display.Left, display.Top, display.Width(), display.Height());
        page->SetVisible(page == activePage_);
    }
    Invalidate();
}

int TPageControl::TabWidth(const TTabSheet* page) const {
    // A 1 x 1 bitmap carrying the control's font is enough for DT_CALCRECT, which fills rect with
    // the caption's size; 12 pixels of padding are added.
    TBitmap probe;
    probe.SetSize(1, 1);
    probe.Canvas().Font().Assign(Font());
    TRect rect;
    DrawControlText(probe.Canvas(), page->Caption(), rect, DT_CALCRECT | DT_SINGLELINE);
    return rect.Width() + 12;
}

// Tabs run from the left edge in page order; the active one stands 2 pixels taller.
TRect TPageControl::TabRect(const TTabSheet* page) const {
    // Hidden tabs take no room. Example: visible tabs 40 and 50 pixels wide put the second at (42,
    // 2, 92, 22).
    int x = 2;
    for (const TTabSheet* each : pages_) {
        if (!each->TabVisible()) continue;
        const int width = TabWidth(each);
        if (each == page) return Rect(x, 2, x + width, TabHeight + 2);
        x += width;
    }
    return TRect{};
}

TTabSheet* TPageControl::PageAt(int x, int y) const {
    for (TTabSheet* page : pages_) {
        const TRect tab = TabRect(page);
        if (x >= tab.Left && x < tab.Right && y >= tab.Top && y < tab.Bottom) return page;
    }
    return nullptr;
}

void TPageControl::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(ClientRect());
    // The frame's top edge lies on the tabs' bottom line, y = 22.
    TRect frame = Rect(0, TabHeight + 2, Width(), Height());
    Frame3D(canvas, frame, clBtnHighlight, clBtnShadow, 1);
    canvas.Font().Assign(Font());
    // Inside a disabled window the tab captions are grey and none is hot.
    const bool enabled = EnabledWithParents();
    for (TTabSheet* page : pages_) {
        if (!page->TabVisible()) continue;
        TRect tab = TabRect(page);
        const bool active = page == activePage_;
        // The active tab reaches down to y = 23, so its fill covers the frame's top line and joins
        // the tab to its page.
        if (active) tab = Rect(tab.Left - 2, tab.Top - 2, tab.Right + 2, tab.Bottom + 1);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(tab);
        canvas.Pen().SetColor(clBtnHighlight);
        canvas.MoveTo(tab.Left, tab.Bottom);
        canvas.LineTo(tab.Left, tab.Top);
        canvas.LineTo(tab.Right - 1, tab.Top);
        canvas.Pen().SetColor(clBtnShadow);
        canvas.LineTo(tab.Right - 1, tab.Bottom);
        canvas.Font().SetColor(!enabled ? clGrayText : hotTrack_ && page == hotPage_ && !active ? clHotLight : clBtnText);
        // A clear brush keeps the tab's fill under the caption; solid returns for the next tab's
        // fill.
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        TRect text = tab;
        DrawControlText(canvas, page->Caption(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    }
    TCustomControl::Paint();
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !EnabledWithParents()) return;
    if (TTabSheet* page = PageAt(x, y)) SelectPage(page);
}

void TPageControl::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    TTabSheet* hot = PageAt(x, y);
    // hotPage_ is tracked even with HotTrack off, so turning it on highlights the right tab at
    // once.
    if (hot != hotPage_) {
        hotPage_ = hot;
        if (hotTrack_) Invalidate();
    }
}

void TPageControl::MouseLeave() {
    TCustomControl::MouseLeave();
    if (hotPage_) {
        hotPage_ = nullptr;
        if (hotTrack_) Invalidate();
    }
}

// ---------------------------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::SetMin(int value) {
    // Max follows a higher Min, then Position is clamped again. Example: range 0..100 at 50 with
    // SetMin(120) becomes 120..120 with Position 120.
    min_ = value;
    if (max_ < min_) max_ = min_;
    SetPosition(position_);
    Invalidate();
}

void TProgressBar::SetMax(int value) {
    max_ = value;
    if (min_ > max_) min_ = max_;
    SetPosition(position_);
    Invalidate();
}

void TProgressBar::SetPosition(int value) {
    value = std::clamp(value, min_, max_);
    if (value == position_) return;
    position_ = value;
    Invalidate();
}

TRect TProgressBar::BarRect() const {
    const int inner = std::max(0, Width() - 2);
    // The product is taken in 64 bits before dividing. Example: width 150 leaves 148 inner pixels;
    // 25 of 0..100 fills 37, giving (1, 1, 38, 15) at height 16. An empty range fills nothing.
    const int filled = max_ == min_ ? 0 : int(int64_t(position_ - min_) * inner / (max_ - min_));
    return Rect(1, 1, 1 + filled, std::max(1, Height() - 1));
}

void TProgressBar::Paint() {
    TCanvas& canvas = Canvas();
    TRect rect = ClientRect();
    // Shadow before highlight makes the frame sunken.
    Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(rect);
    canvas.Brush().SetColor(clHighlight);
    canvas.FillRect(BarRect());
}
