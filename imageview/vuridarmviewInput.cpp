// What the user does with a shown multi-image view: scrolling by scroll bars, wheel and dragging;
// selecting with the mouse (Shift ranges, Ctrl toggling, rectangular regions, selection on
// release); moving the selection with the keyboard; and playing the images as an animation.
#include <algorithm>

#include "graphics/FrameDraw.h"
#include "imageview/vuridarmview.h"
#include "imageview/vuridarmviewInternal.h"

namespace {

// Sets a flag for the length of a user action and puts back what it was.
class TFlagScope {
public:
    // The constructor saves the flag's current value before overwriting it, and the destructor
    // puts that value back on every exit path, early returns included. Nested scopes on the same
    // flag unwind in reverse order, so an inner scope never clears a value an outer scope set.
    TFlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~TFlagScope() { flag_ = saved_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    // A reference to the view's own flag, so a scope must not outlive the object that owns the
    // flag.
    bool& flag_;
    bool saved_;
};

}  // namespace

// Reports a change only while userAction_ is set. The mouse, wheel and key handlers set it through
// a TFlagScope. Scroll sets no scope, so whether it reports depends on the flag's value at the
// time of the call.
void TVuridArMView::DoViewChange(int32_t change) {
    if (userAction_ && OnViewChange) OnViewChange(this, change);
}

// ---------------------------------------------------------------------------------------------
// Hit tests

int32_t TVuridArMView::ImageAtGridPos(int32_t row, int32_t col) {
    // A gridWidth_ of -1 means the column count comes from ColumnCount(); any other value is used
    // as the fixed column count. For example, with 4 columns, row 2 and column 1 give image 9. The
    // column is not clamped, so a column past the last one lands on the next row's index.
    const int32_t columns = gridWidth_ == -1 ? ColumnCount() : gridWidth_;
    return col + row * columns;
}

int32_t TVuridArMView::ImageAtPos(int32_t x, int32_t y) {
    // Cells of no size (both the thumbnail and its border 0 or less) hold no point.
    if (vertBorder_ + thumbHeight_ <= 0 || horizBorder_ + thumbWidth_ <= 0) return -1;
    // Integer division by the cell pitch (border plus thumbnail) finds the grid cell. For example,
    // a border of 4 and a thumbnail height of 96 give a pitch of 100, so y=250 with viewY_=0 falls
    // in row 2. A slightly negative coordinate truncates to row or column 0, and the rectangle
    // test below rejects it.
    const int32_t index = ImageAtGridPos((y + viewY_) / (vertBorder_ + thumbHeight_),
                                         (x + viewX_) / (horizBorder_ + thumbWidth_));
    if (index >= GetImageCount()) return -1;
    // A negative index is returned unchanged; callers treat any negative result as no image.
    if (index < 0) return index;
    const TIEImageInfo& entry = *images_[size_t(index)];
    const int32_t left = entry.X - viewX_, top = entry.Y - viewY_;
    // The cell includes its border, but only the thumbnail rectangle counts as a hit. The bounds
    // are inclusive, so the last hit pixel is left + thumbWidth_ - 1.
    if (x < left || y < top || x > left + thumbWidth_ - 1 || y > top + thumbHeight_ - 1) return -1;
    return index;
}

// Returns 0 when the image is hidden, 1 when it is partly shown, 2 when it is fully shown, and 0
// for an index with no entry. For example, with a client width of 500, left=450 and
// thumbWidth_=100 give right=550, so the result is 1.
int32_t TVuridArMView::ImageVisibility(int32_t index) {
    const TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return 0;
    const int32_t left = entry->X - viewX_, top = entry->Y - viewY_;
    const int32_t right = left + thumbWidth_, bottom = top + thumbHeight_;
    const int32_t width = GridClientWidth(), height = GridClientHeight();
    // right and bottom are exclusive, so an image whose right edge sits exactly at 0 counts as
    // hidden.
    if (right <= 0 || bottom <= 0 || left >= width || top >= height) return 0;
    if (left >= 0 && top >= 0 && right <= width && bottom <= height) return 2;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Selection by mouse and keyboard

void TVuridArMView::SelectAtPos(int32_t x, int32_t y, TShiftState shift) {
    const bool savedMultiSelecting = multiSelecting_;
    if (shift & (ssCtrl | ssShift)) multiSelecting_ = true;
    const int32_t position = ImageAtPos(x, y);
    if (position >= 0) {
        const int32_t selected = selectedIndex_;
        if (enableMultiSelect_ && (shift & ssShift) && (position != selected || multiSelecting_) && selected >= 0) {
            // Region mode selects the rectangle of grid cells between the two images. For example,
            // with 4 columns, selected=1 (row 0, column 1) and position=10 (row 2, column 2) span
            // indices 1, 2, 5, 6, 9 and 10. Images 2, 5, 6 and 9 are added here.
            if (MultiSelectionOptions & iemoRegion) {
                const int32_t row1 = std::min(ImageRow(selected), ImageRow(position));
                const int32_t row2 = std::max(ImageRow(selected), ImageRow(position));
                const int32_t col1 = std::min(ImageCol(selected), ImageCol(position));
                const int32_t col2 = std::max(ImageCol(selected), ImageCol(position));
                for (int32_t row = row1; row <= row2; ++row)
                    for (int32_t col = col1; col <= col2; ++col) {
                        const int32_t index = ImageAtGridPos(row, col);
                        if (index == selected || index == position || index < 0 || index >= GetImageCount()) continue;
                        // The membership check keeps the same index from being added twice to
                        // multiSelectedImages_.
                        if (std::find(multiSelectedImages_.begin(), multiSelectedImages_.end(), index) ==
                            multiSelectedImages_.end())
                            SelectImageNoRepaint(index);
                    }
            } else {
                // Linear mode walks the indices strictly between the two endpoints. For example,
                // selected=7 and position=3 give step -1 and visit 6, 5 and 4.
                const int32_t step = selected < position ? 1 : -1;
                for (int32_t index = selected + step; index != position; index += step)
                    if (!IsSelected(index)) SelectImageNoRepaint(index);
            }
        }
        SelectImageNoRepaint(position);
        // Selections are made without repainting, and the view repaints once at the end, and only
        // when the selection is shown.
        if (visibleSelection_) UpdateEx(false);
        CallBitmapChangeHandlers();
    }
    multiSelecting_ = savedMultiSelecting;
}

// Selects the range from anchor to the point (the press's Shift rule).
void TVuridArMView::ExtendRangeTo(int32_t anchor, int32_t x, int32_t y) {
    const bool savedMultiSelecting = multiSelecting_;
    const bool savedRange = rangeExtension_;
    // The anchor is selected with multiSelecting_ off so that it starts a fresh single selection.
    // The saved value is restored before the Shift-extension call.
    multiSelecting_ = false;
    rangeExtension_ = true;
    DeselectNoRepaint();
    // With no anchor, the range starts at image 0.
    SelectImageNoRepaint(anchor >= 0 ? anchor : 0);
    multiSelecting_ = savedMultiSelecting;
    SelectAtPos(x, y, ssShift);
    rangeExtension_ = savedRange;
    // Marks that a range was made by pressing or dragging, so the release in select-on-mouse-up
    // mode does not select again.
    multiDrag_ = true;
}

void TVuridArMView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TIEView::MouseDown(button, shift, x, y);
    TFlagScope action(userAction_, true);
    // DblClick sets this flag between the two presses, so the second press only clears it.
    // pressPending_ is left unset, so MouseMove and MouseUp ignore the rest of this click.
    if (doubleClick_) {
        doubleClick_ = false;
        return;
    }
    if (CanFocus() && Parent() != nullptr && Showing()) SetFocus();
    // The press point and the view offset at the press are the base for drag scrolling in
    // MouseMove and MouseUp.
    pressPoint_ = Point(x, y);
    pressViewX_ = viewX_;
    pressViewY_ = viewY_;
    pressIndex_ = lastDragIndex_ = ImageAtPos(x, y);
    multiDrag_ = false;
    pressPending_ = true;
    selectionChanged_ = false;
    // In select-on-mouse-up mode, for buttons other than the left one, or without select
    // interaction, the press only records state.
    if ((MultiSelectionOptions & iemoSelectOnMouseUp) || button != TMouseButton::mbLeft || !(MouseInteract & mmiSelect))
        return;
    const int32_t position = ImageAtPos(x, y);
    if ((shift & ssShift) && enableMultiSelect_) {
        ExtendRangeTo(anchorIndex_, x, y);
    } else if (position >= 0 && IsSelected(position)) {
        // Keeps an existing multi-selection intact, so that pressing on one of its images does not
        // collapse it.
        anchorIndex_ = position;   // selection is decided on release
    } else {
        anchorIndex_ = position;
        SelectAtPos(x, y, shift);
    }
}

void TVuridArMView::MouseMove(TShiftState shift, int x, int y) {
    TIEView::MouseMove(shift, x, y);
    // Only a move that follows a recorded press is handled.
    if (!pressPending_) return;
    TFlagScope action(userAction_, true);
    if ((MouseInteract & mmiSelect) && enableMultiSelect_) {
        const int32_t index = ImageAtPos(x, y);
        // The range is rebuilt only when the pointer enters a different image. Gaps (-1) keep the
        // last range.
        if (index != -1 && index != lastDragIndex_) {
            lastDragIndex_ = index;
            ExtendRangeTo(pressIndex_, x, y);
        }
    }
    if ((MouseInteract & mmiScroll) && (x != pressPoint_.X || y != pressPoint_.Y)) {
        // The offset is computed from the press, not from the previous move, so errors do not add
        // up. For example, a press at y=100 with the view at 300 and a pointer now at y=60 give
        // viewY 340.
        SetViewXY(pressViewX_ + pressPoint_.X - x, pressViewY_ + pressPoint_.Y - y);
        DoViewChange(0);
    }
}

void TVuridArMView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TIEView::MouseUp(button, shift, x, y);
    TFlagScope action(userAction_, true);
    // A release with no pending press, such as the second press of a double-click, stops after the
    // base handler.
    if (!pressPending_) return;
    pressPending_ = false;
    if (MouseSelectionLocked || playing_ || button != TMouseButton::mbLeft) return;
    if (MultiSelectionOptions & iemoSelectOnMouseUp) {
        if (!multiDrag_ && (MouseInteract & mmiSelect)) SelectAtPos(x, y, shift);
    } else if (!selectionChanged_ && (MouseInteract & mmiSelect)) {
        SelectAtPos(x, y, shift);
    }
    // Applies the final drag offset with the same formula as MouseMove, but without reporting a
    // view change.
    if (MouseInteract & mmiScroll) SetViewXY(pressViewX_ + pressPoint_.X - x, pressViewY_ + pressPoint_.Y - y);
}

void TVuridArMView::DblClick() {
    // Set before the base handler, so the next MouseDown is consumed.
    doubleClick_ = true;
    TIEView::DblClick();
}

bool TVuridArMView::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    const bool handled = TIEView::DoMouseWheel(shift, wheelDelta, mousePos);
    TFlagScope action(userAction_, true);
    // Each wheel event scrolls by exactly one cell, whatever the size of the delta; a positive
    // delta scrolls up. For example, a pitch of 100 moves viewY_ from 300 to 200.
    SetViewY(viewY_ + (wheelDelta > 0 ? -1 : 1) * (thumbHeight_ + vertBorder_));
    DoViewChange(0);
    // The event is always reported as handled.
    return handled || true;
}

void TVuridArMView::KeyDown(uint16_t& key, TShiftState shift) {
    TIEView::KeyDown(key, shift);
    // A key of 0 means the base handler has consumed it.
    if (key == 0 || playing_ || !(KeyInteract & mkiMoveSelected)) return;
    TFlagScope action(userAction_, true);
    const bool savedMultiSelecting = multiSelecting_;
    const bool savedRange = rangeExtension_;
    // With multi-select enabled, Ctrl or Shift makes each move add to the selection. Both flags
    // are restored before the repaint.
    if (enableMultiSelect_ && (shift & (ssCtrl | ssShift))) {
        multiSelecting_ = true;
        rangeExtension_ = true;
    }
    bool known = true;
    switch (key) {
        case VK_PRIOR: StepSelection(stepPageUp); break;
        case VK_NEXT: StepSelection(stepPageDown); break;
        case VK_END: StepSelection(stepEnd); break;
        case VK_HOME: StepSelection(stepHome); break;
        case VK_LEFT: StepSelection(stepLeft); break;
        case VK_UP: StepSelection(stepUp); break;
        case VK_RIGHT: StepSelection(stepRight); break;
        case VK_DOWN: StepSelection(stepDown); break;
        default: known = false; break;
    }
    if (known) DoViewChange(0);
    multiSelecting_ = savedMultiSelecting;
    rangeExtension_ = savedRange;
    if (known) UpdateEx(false);
}

void TVuridArMView::RevealDown(int32_t index) {
    if (selectedIndex_ < 0 || ImageVisibility(index) == 2) return;
    // Scrolls so the image's bottom edge plus its border lines up with the bottom of the client
    // area. The horizontal position is adjusted only if the image is still not fully shown.
    SetViewY(ImageY(index) + thumbHeight_ + vertBorder_ - GridClientHeight());
    if (ImageVisibility(index) != 2) SetViewX(ImageX(index) + thumbWidth_ + horizBorder_ - GridClientWidth());
}

void TVuridArMView::RevealUp(int32_t index) {
    if (selectedIndex_ < 0 || ImageVisibility(index) == 2) return;
    // Scrolls so the image's top-left corner sits one border inside the client area.
    SetViewY(ImageY(index) - vertBorder_);
    if (ImageVisibility(index) != 2) SetViewX(ImageX(index) - horizBorder_);
}

void TVuridArMView::StepSelection(TIESelectionStep direction) {
    const int32_t count = GetImageCount();
    if (count == 0) return;
    const int32_t selected = selectedIndex_;
    const int32_t columns = std::max(1, gridWidth_ == -1 ? ColumnCount() : gridWidth_);
    // page is the number of whole rows that fit, times the column count. For example, a client
    // height of 420, a border of 4 and a thumbnail height of 96 give 416/100=4 rows, so 5 columns
    // make a page of 20. Both max(1, …) calls keep the division and the step from becoming zero.
    const int32_t page = columns * ((GridClientHeight() - vertBorder_) / std::max(1, vertBorder_ + thumbHeight_));
    switch (direction) {
        case stepLeft:
            // Left, Up and PageUp need a current selection. The other moves start from -1 when
            // nothing is selected.
            if (selected < 0) return;
            SelectImage(selected - 1);
            // The view scrolls only if an image is still selected after the move and that image is
            // not fully shown.
            if (selectedIndex_ >= 0 && ImageVisibility(selectedIndex_) != 2)
                SetViewXY(ImageX(selectedIndex_) - horizBorder_, ImageY(selectedIndex_) - vertBorder_);
            break;
        case stepRight:
            SelectImage(selected + 1);
            if (selectedIndex_ >= 0 && ImageVisibility(selectedIndex_) != 2)
                SetViewXY(ImageX(selectedIndex_) + thumbWidth_ + horizBorder_ - GridClientWidth(),
                          ImageY(selectedIndex_) + thumbHeight_ + vertBorder_ - GridClientHeight());
            break;
        case stepUp:
            if (selected < 0) return;
            // A gridWidth_ of 0 makes Up and Down move by one image instead of by one row.
            if (gridWidth_ == 0)
                SelectImage(selected - 1);
            else if (selected - columns >= 0)
                SelectImage(selected - columns);
            RevealUp(selectedIndex_);
            break;
        case stepDown:
            if (gridWidth_ == 0)
                SelectImage(selected + 1);
            else if (selected + columns < count)
                SelectImage(selected + columns);
            RevealDown(selectedIndex_);
            break;
        case stepHome:
            SelectImage(0);
            if (selectedIndex_ >= 0 && ImageVisibility(selectedIndex_) != 2) SetViewXY(0, 0);
            break;
        case stepEnd:
            SelectImage(count - 1);
            RevealDown(selectedIndex_);
            break;
        case stepPageDown:
            // PageDown is clamped to the last image; PageUp below is clamped to the first.
            SelectImage(std::min(selected + page, count - 1));
            RevealDown(selectedIndex_);
            break;
        case stepPageUp:
            if (selected < 0) return;
            SelectImage(std::max(selected - page, 0));
            RevealUp(selectedIndex_);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Scrolling

// A request from one of the window's scroll bars: steps of a cell (or the bar's own line step),
// of the client area (or its page step), the thumb, or either end.
void TVuridArMView::Scroll(bool vertical, int32_t code, int32_t position) {
    const TIEScrollBarParams& params = vertical ? VScrollBarParams : HScrollBarParams;
    // A LineStep or PageStep of -1 means the step comes from the cell pitch or from the client
    // size.
    const int32_t line = params.LineStep != -1 ? params.LineStep
                         : vertical           ? thumbHeight_ + vertBorder_
                                              : thumbWidth_ + horizBorder_;
    const int32_t page = params.PageStep != -1 ? params.PageStep : vertical ? GridClientHeight() : GridClientWidth();
    int32_t value = vertical ? viewY_ : viewX_;
    switch (code) {
        case SB_LINEUP: value -= line; break;
        case SB_LINEDOWN: value += line; break;
        case SB_PAGEUP: value -= page; break;
        case SB_PAGEDOWN: value += page; break;
        case SB_THUMBTRACK:
            if (!params.Tracking) return;
            // The signed high word is cast back to 16 bits unsigned, then multiplied by the bar's
            // Factor to get a view position. For example, position 1000 with a Factor of 4 gives
            // 4000.
            value = int32_t(uint16_t(position) * (vertical ? vertBar_ : horzBar_).Factor);
            break;
        case SB_TOP: value = 0; break;
        case SB_BOTTOM: value = vertical ? GetMaxViewXY().Y : GetMaxViewXY().X; break;
        // Other codes leave the value as it is, but it is still set and reported.
        default: break;
    }
    if (vertical) SetViewY(value);
    else SetViewX(value);
    DoViewChange(0);
}

void TVuridArMView::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    // Without a window the style is only stored.
    if (!HasWindow()) return;
    if (value != TScrollStyle::ssHorizontal && value != TScrollStyle::ssBoth) horzBar_.Visible = false;
    if (value != TScrollStyle::ssVertical && value != TScrollStyle::ssBoth) vertBar_.Visible = false;
    ShowScrollBars();
    UpdateEx(false);
}

void TVuridArMView::SetFlatScrollBars(bool value) {
    if (value == flatScrollBars_) return;
    flatScrollBars_ = value;
    UpdateEx(false);
}

void TVuridArMView::SetEnableMultiSelect(bool value) {
    if (value == enableMultiSelect_) return;
    enableMultiSelect_ = value;
    UpdateEx(true);
}

void TVuridArMView::Resize() {
    TIEView::Resize();
    UpdateEx(false);
}

void TVuridArMView::DoEnter() {
    TIEView::DoEnter();
    Invalidate();
}

void TVuridArMView::DoExit() {
    TIEView::DoExit();
    Invalidate();
}

void TVuridArMView::WndProc(TMessage& message) {
    switch (message.Msg) {
        case IEM_LOADERFINISHED: StoreFinishedLoads(); return;
        case WM_VSCROLL: Scroll(true, LoWordSigned(intptr_t(message.WParam)), HiWordSigned(intptr_t(message.WParam))); return;
        case WM_HSCROLL: Scroll(false, LoWordSigned(intptr_t(message.WParam)), HiWordSigned(intptr_t(message.WParam))); return;
        // Answers the erase itself without calling the base handler, so no default background
        // erase takes place.
        case WM_ERASEBKGND: message.Result = 0; return;
        default: TIEView::WndProc(message); return;
    }
}

// ---------------------------------------------------------------------------------------------
// Playback

void TVuridArMView::SetPlaying(bool value) {
    if (value == playing_) return;
    if (value) {
        savedDisplayMode_ = displayMode_;
        // The display mode and selection are saved here; the stop branch below puts them back.
        savedSelection_ = selectedIndex_;
        DeselectAll();
    }
    playing_ = value;
    PlayStep();
    if (!playing_) {
        // Stopping runs PlayStep, which turns the timer off and returns, then restores the mode
        // before the selection.
        playTimer_->SetEnabled(false);
        const TIEMDisplayMode mode = savedDisplayMode_;
        SetDisplayMode(mode);
        SelectImage(savedSelection_);
    }
}

void TVuridArMView::PlayStep() {
    // inPlayStep_ guards against reentry from OnPlayFrame or Repaint. destroying_ stops playback
    // during teardown.
    if (inPlayStep_ || destroying_) return;
    TFlagScope guard(inPlayStep_, true);
    // The timer is stopped while a frame is handled and is re-armed at the end only if playback
    // goes on.
    playTimer_->SetEnabled(false);
    if (!playing_) return;
    if (displayMode_ != mdSingle) {
        displayMode_ = mdSingle;
        UpdateEx(true);
    }
    // Keeps the frame in range after images are removed. An empty view gives -1, which resets the
    // frame to 0 and leaves the timer off while playing_ stays set.
    playFrame_ = std::min(playFrame_, GetImageCount() - 1);
    if (playFrame_ < 0) {
        playFrame_ = 0;
        return;
    }
    const int32_t frame = playFrame_;
    if (OnPlayFrame) OnPlayFrame(this, frame);
    Repaint();
    if (frame == GetImageCount() - 1) {
        playFrame_ = 0;
        CallBitmapChangeHandlers();
        // Playback ends by clearing playing_ directly; on this path SetPlaying's restore of mode
        // and selection does not run.
        if (!PlayLoop) {
            playing_ = false;
            return;
        }
    } else {
        playFrame_ = frame + 1;
    }
    // Each frame waits for its own delay, but never less than 10. For example, a delay of 0
    // becomes 10.
    playTimer_->SetInterval(uint32_t(std::max(GetImageDelay(frame), 10)));
    playTimer_->SetEnabled(true);
}
