// Common controls: up-down arrows, track bars, the report-view list and tool bars.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "forms/Buttons.h"
#include "forms/ImgList.h"
#include "forms/StdCtrls.h"

class TTimer;
class TPopupMenu;

// ---------------------------------------------------------------------------------------------
// Up-down arrows: a position between Min and Max stepped by Increment, shown in an associated
// control's text.

enum class TUDOrientation { udHorizontal, udVertical };
enum class TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;
using TUDChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TCustomUpDown : public TCustomControl {
public:
    explicit TCustomUpDown(TComponent* owner = nullptr);
    ~TCustomUpDown() override;
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    // With an associate, its text decides: a whole number typed or pasted there becomes the
    // position (clamped to Min..Max); text that is no number leaves the position as it was.
    int Position() const;
    // Clamped to Min..Max; the associate shows the new position.
    void SetPosition(int value);
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    // Stepping past one end goes round to the other.
    bool Wrap() const { return wrap_; }
    void SetWrap(bool value) { wrap_ = value; }
    bool Thousands() const { return thousands_; }
    void SetThousands(bool value);
    TUDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TUDOrientation value);
    TWinControl* Associate() const { return associate_; }
    void SetAssociate(TWinControl* control);
    // One step as a click on a button: OnChanging may refuse it; OnClick follows.
    void Step(TUDBtnType button);
    // The two arrow buttons: next (up or right) and previous.
    TRect ButtonRect(TUDBtnType button) const;

    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;
    std::string ClassName() const override { return "TCustomUpDown"; }

protected:
    void Paint() override;
    void EnabledChanged() override;
    void ParentEnabledChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ReleaseWhenDisabled();
    void UpdateAssociate();
    // Takes the associate's text as the position when it reads as a number.
    void ReadAssociate() const;
    // The associate's window procedure: leaving it shows the position the text gave.
    void AssociateWndProc(TMessage& message);
    int min_ = 0;
    int max_ = 100;
    mutable int position_ = 0;
    int increment_ = 1;
    bool wrap_ = false;
    bool thousands_ = true;
    TUDOrientation orientation_ = TUDOrientation::udVertical;
    TWinControl* associate_ = nullptr;
    TWndMethod associateWndProc_;   // the associate's own, restored when it is released
    int pressed_ = -1;   // TUDBtnType held down, -1 none
    std::unique_ptr<TTimer> repeat_;
};

class TUpDown : public TCustomUpDown {
public:
    using TCustomUpDown::TCustomUpDown;
    std::string ClassName() const override { return "TUpDown"; }
};

// ---------------------------------------------------------------------------------------------
// Track bars: a thumb on a channel between Min and Max, with tick marks.

enum class TTrackBarOrientation { trHorizontal, trVertical };
enum class TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum class TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TCustomControl {
public:
    explicit TTrackBar(TComponent* owner = nullptr);
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    int Frequency() const { return frequency_; }
    void SetFrequency(int value);
    int LineSize() const { return lineSize_; }
    void SetLineSize(int value) { lineSize_ = std::max(value, 1); }
    int PageSize() const { return pageSize_; }
    void SetPageSize(int value) { pageSize_ = std::max(value, 1); }
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation value);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark value);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle value);
    int ThumbLength() const { return thumbLength_; }
    void SetThumbLength(int value);
    bool SliderVisible() const { return sliderVisible_; }
    void SetSliderVisible(bool value);
    // Manual tick positions (tsManual); Min and Max always have one.
    void SetTick(int value);
    void ClearTicks();
    // The channel the thumb runs in and the thumb at the current position (client coordinates).
    TRect ChannelRect() const;
    TRect ThumbRect() const;
    // The position a client point along the channel stands for.
    int PositionAt(int x, int y) const;
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TTrackBar"; }

protected:
    void Paint() override;
    void EnabledChanged() override;
    void ParentEnabledChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    virtual void Changed() { if (OnChange) OnChange(this); }

private:
    int CentreOf(int position) const;
    int min_ = 0;
    int max_ = 10;
    int position_ = 0;
    int frequency_ = 1;
    int lineSize_ = 1;
    int pageSize_ = 2;
    TTrackBarOrientation orientation_ = TTrackBarOrientation::trHorizontal;
    TTickMark tickMarks_ = TTickMark::tmBottomRight;
    TTickStyle tickStyle_ = TTickStyle::tsAuto;
    int thumbLength_ = 20;
    bool sliderVisible_ = true;
    std::vector<int> ticks_;
    bool dragging_ = false;
};

// ---------------------------------------------------------------------------------------------
// List view, report style: columns, items with sub-items, selection.

class TCustomListView;
class TListItems;

class TListColumn {
public:
    const WideString& Caption() const { return caption_; }
    void SetCaption(const WideString& value);
    int Width() const { return width_; }
    void SetWidth(int value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // An auto-sized column takes the width the other columns leave in the list's client area,
    // which the vertical scroll bar narrows while it shows; Width is then unused.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    int Index() const;

private:
    friend class TListColumns;
    explicit TListColumn(TCustomListView& owner) : owner_(owner) {}
    TCustomListView& owner_;
    WideString caption_;
    int width_ = 50;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSize_ = false;
};

class TListColumns {
public:
    explicit TListColumns(TCustomListView& owner) : owner_(owner) {}
    TListColumn* Add();
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn* Items(int index) const;
    void Delete(int index);
    void Clear();

private:
    friend class TListColumn;
    TCustomListView& owner_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

enum class TItemChange { ctText, ctImage, ctState };

class TListItem {
public:
    const WideString& Caption() const { return caption_; }
    void SetCaption(const WideString& value);
    // The texts of the columns after the first.
    const std::vector<WideString>& SubItems() const { return subItems_; }
    void SetSubItems(std::vector<WideString> value);
    void AddSubItem(const WideString& value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    void* Data() const { return data_; }
    void SetData(void* value) { data_ = value; }
    bool Selected() const { return selected_; }
    // Selecting in a single-selection list unselects the other item.
    void SetSelected(bool value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    int Index() const;
    TCustomListView& ListView() const { return owner_; }
    // Removes the item from its list (and frees it).
    void Delete();

private:
    friend class TListItems;
    friend class TCustomListView;
    explicit TListItem(TCustomListView& owner) : owner_(owner) {}
    TCustomListView& owner_;
    int virtualIndex_ = -1;   // the index the scratch item of an owner-data list was filled for
    WideString caption_;
    std::vector<WideString> subItems_;
    int imageIndex_ = -1;
    void* data_ = nullptr;
    bool selected_ = false;
    bool checked_ = false;
};

class TListItems {
public:
    explicit TListItems(TCustomListView& owner) : owner_(owner) {}
    // An owner-data list holds no items: adding or inserting raises EListError.
    TListItem* Add();
    TListItem* Insert(int index);
    int Count() const;
    // The number of virtual items of an owner-data list (ignored otherwise); a negative count
    // raises EListError.
    void SetCount(int value);
    // In an owner-data list: the list's one scratch item, filled for that index by OnData.
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }
    int IndexOf(const TListItem* item) const;
    void Delete(int index);
    void Clear();
    // While updating, changes are shown once at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TCustomListView;
    friend class TListItem;
    TCustomListView& owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
};

class TListViewActionLink : public TWinControlActionLink {
public:
    using TWinControlActionLink::TWinControlActionLink;
    std::string ClassName() const override { return "TListViewActionLink"; }
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum class TSortType { stNone, stData, stText, stBoth };
using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVCompareEvent = std::function<void(TObject* sender, TListItem* item1, TListItem* item2, int data, int& compare)>;
using TLVColumnClickEvent = std::function<void(TObject* sender, TListColumn* column)>;
using TLVOwnerDataEvent = std::function<void(TObject* sender, TListItem* item)>;
enum class TItemFind { ifData, ifPartialString, ifExactString, ifNearest };
// Finds an item of an owner-data list: index is -1 on entry and the found item's index (or -1)
// on return.
using TLVOwnerDataFindEvent = std::function<void(TObject* sender, TItemFind find, const WideString& findString,
                                                 int startIndex, bool wrap, int& index)>;

class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* owner = nullptr);
    ~TCustomListView() override;
    TListColumns& Columns() { return columns_; }
    TListItems& Items() { return items_; }
    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle value);
    bool MultiSelect() const { return multiSelect_; }
    // Turning multi-selection off keeps the first selected item only.
    void SetMultiSelect(bool value);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool value);
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    TCustomImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(TCustomImageList* images);
    // Owner-data (virtual) mode: the list holds no items, only their number (Items().SetCount),
    // the selected indexes and the focused index; OnData fills an item whenever one is read or
    // drawn. Switching the mode either way frees the held items and clears the selection.
    bool OwnerData() const { return ownerData_; }
    void SetOwnerData(bool value);
    // The first selected item (nullptr when none); setting it selects that item alone.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const;
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    TSortType SortType() const { return sortType_; }
    void SetSortType(TSortType value);
    // Sorts by OnCompare when set, else by caption (case-insensitively); stable.
    bool AlphaSort();
    bool CustomSort(const std::function<int(TListItem*, TListItem*)>& compare);
    TListItem* FindCaption(int startIndex, const WideString& value, bool partial, bool inclusive, bool wrap) const;

    // Back end: the user selected rows (by index), checked a box or clicked a column header.
    void WidgetSelectionChanged(const std::vector<int>& selected);
    void WidgetItemChecked(int index, bool checked);
    void WidgetColumnClicked(int index);
    // Back end: the user finished editing an item's caption in place (offered unless ReadOnly);
    // the caption becomes the text.
    virtual void WidgetItemEdited(int index, const WideString& text);

    TLVChangeEvent OnChange;
    TLVSelectItemEvent OnSelectItem;
    TLVCompareEvent OnCompare;
    TLVColumnClickEvent OnColumnClick;
    // Back end: the selected and the focused index of an owner-data list.
    const std::set<int>& VirtualSelection() const { return virtualSelected_; }
    int VirtualFocus() const { return virtualFocused_; }

    TLVOwnerDataEvent OnData;
    TLVOwnerDataFindEvent OnDataFind;
    std::string ClassName() const override { return "TCustomListView"; }

protected:
    friend class TListItem;
    friend class TListItems;
    friend class TListColumn;
    friend class TListColumns;
    void CreateParams(TCreateParams& params) override;
    bool PaintsItself() const override { return false; }
    void Notification(TComponent* component, TOperation operation) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override { return std::make_unique<TListViewActionLink>(this); }
    // Something shown changed: the window follows unless the items are being updated.
    void Refresh();
    virtual void Change(TListItem* item, TItemChange change);
    void SelectionChanging(TListItem* item, bool selected);
    void ItemRemoved(TListItem* item);
    // Owner-data mode: fills the scratch item for index through OnData.
    TListItem* FetchItem(int index) const;
    void SetIndexSelected(int index, bool selected);

private:
    void SortIfNeeded();
    bool ownerData_ = false;
    int virtualCount_ = 0;
    std::set<int> virtualSelected_;
    int virtualFocused_ = -1;
    std::unique_ptr<TListItem> scratch_;
    TListColumns columns_;
    TListItems items_;
    TViewStyle viewStyle_ = TViewStyle::vsIcon;
    bool multiSelect_ = false;
    bool rowSelect_ = false;
    bool readOnly_ = false;
    bool gridLines_ = false;
    bool checkboxes_ = false;
    bool hideSelection_ = true;
    TCustomImageList* smallImages_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
    TListItem* itemFocused_ = nullptr;
    TSortType sortType_ = TSortType::stNone;
    int updateCount_ = 0;
    bool sorting_ = false;
};

class TListView : public TCustomListView {
public:
    using TCustomListView::TCustomListView;
    std::string ClassName() const override { return "TListView"; }
};

// ---------------------------------------------------------------------------------------------
// Tool bars: buttons in a row, showing images of the bar's image list.

class TToolBar;

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButtonActionLink : public TControlActionLink {
public:
    using TControlActionLink::TControlActionLink;
    bool IsCheckedLinked() override;
    bool IsImageIndexLinked() override;
    void SetChecked(bool value) override;
    void SetImageIndex(int value) override;
    std::string ClassName() const override { return "TToolButtonActionLink"; }
};

class TToolButton : public TGraphicControl {
public:
    explicit TToolButton(TComponent* owner = nullptr);
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    // Check buttons stay down after a click; grouped check buttons next to each other keep one down.
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool value) { grouped_ = value; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value) { allowAllUp_ = value; }
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* menu);
    TToolBar* ToolBar() const;
    bool Hot() const { return hot_; }
    void Click() override;
    std::string ClassName() const override { return "TToolButton"; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void ActionChange(TBasicAction* sender, bool checkDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
    void Notification(TComponent* component, TOperation operation) override;
    void ParentEnabledChanged() override;
    void TextChanged() override;

private:
    void UpdateGroup();
    TToolButtonStyle style_ = TToolButtonStyle::tbsButton;
    int imageIndex_ = -1;
    bool down_ = false;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool pressed_ = false;
    bool hot_ = false;
    TPopupMenu* dropdownMenu_ = nullptr;
};

class TToolBar : public TCustomControl {
public:
    explicit TToolBar(TComponent* owner = nullptr);
    ~TToolBar() override;
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    TCustomImageList* DisabledImages() const { return disabledImages_; }
    void SetDisabledImages(TCustomImageList* images);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool value);
    // Captions beside the images instead of below them; a button without a caption is then only
    // as wide as its image.
    bool List() const { return list_; }
    void SetList(bool value);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value) { flat_ = value; Invalidate(); }
    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    std::string ClassName() const override { return "TToolBar"; }

protected:
    void AlignControls(TControl* control, TRect& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomImageList* images_ = nullptr;
    TCustomImageList* disabledImages_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
    bool showCaptions_ = false;
    bool list_ = false;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    bool flat_ = true;
};
