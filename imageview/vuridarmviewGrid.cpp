// The thumbnail grid: layout of equal cells, the window's scroll bars, and painting into a back
// buffer (background, wallpaper, every visible cell with its picture fitted, captions, frames and
// the selection). Drawn thumbnails are kept in the thumbnail cache so that a repaint does not
// resample again; painting also drives the loading of missing images.
#include <algorithm>
#include <cstdlib>

#include "graphics/FrameDraw.h"
#include "imagecore/iegdiplus.h"
#include "imagecore/ieutilsGeometry.h"
#include "imageproc/vuridarprocBlur.h"
#include "imageproc/vuridarprocCanvas.h"
#include "imageproc/vuridarprocFill.h"
#include "imageview/vuridarmview.h"
#include "imageview/vuridarmviewInternal.h"

namespace {

// Leaves the canvas brush solid and set to the given colour, so later drawing on the same canvas
// starts from that brush.
void FillSolid(TCanvas& canvas, const TRect& rect, TColor color) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(color);
    canvas.FillRect(rect);
}

// A one-pixel frame: left and top edges in one colour, right and bottom in another.
void Frame3D(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor topLeft, TColor bottomRight) {
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetColor(topLeft);
    // The pen goes from bottom-left up to top-left and across to top-right in the first colour,
    // then down to bottom-right and back along the bottom in the second colour; the last segment
    // runs one pixel past x1.
    canvas.MoveTo(x1, y2);
    canvas.LineTo(x1, y1);
    canvas.LineTo(x2, y1);
    canvas.Pen().SetColor(bottomRight);
    canvas.LineTo(x2, y2);
    canvas.LineTo(x1 - 1, y2);
}

}  // namespace

// Shortens a caption until it fits the given width. With side 0 it keeps the start and adds "..."
// at the end; with any other side it puts "..." first and keeps the end. An empty or one-character
// caption is returned unchanged, and the result can still be wider than width once the candidates
// run out.
WideString IEShortenCaption(TCanvas& canvas, const WideString& caption, int32_t width, int32_t side) {
    WideString shown = caption;
    // For side 0 the first cut is 2 characters. For "abcdef" the candidates are "abcd...",
    // "abc...", "ab...", "a..." and then the loop stops. For the other side they are "...bcdef",
    // "...cdef" and so on.
    for (size_t cut = side == 0 ? 2 : 1; canvas.TextWidth(shown) > width && shown.size() >= 2; ++cut) {
        if (cut >= caption.size()) break;   // the next candidate would be empty
        shown = side == 0 ? caption.substr(0, caption.size() - cut) + u"..." : u"..." + caption.substr(cut);
    }
    return shown;
}

// ---------------------------------------------------------------------------------------------
// Layout

int32_t TVuridArMView::ColumnCount() {
    // A gridWidth_ other than -1 fixes the column count; otherwise as many cells as fit, with at
    // least 1. For example, a client width of 500, a border of 4 and a thumbWidth_ of 100 give
    // (500 - 4) / 104 = 4 columns.
    if (gridWidth_ != -1) return gridWidth_;
    return std::max(1, (GridClientWidth() - horizBorder_) / std::max(1, horizBorder_ + thumbWidth_));
}

// Runs under lock_ because it rewrites the X, Y, Row and Col of every entry, which painting reads.
void TVuridArMView::ComputeGrid() {
    TIELockGuard guard(lock_);
    const int32_t columns = ColumnCount();
    int32_t column = 0, row = 0, maxX = 0, maxY = 0;
    for (auto& entry : images_) {
        entry->X = column * (thumbWidth_ + horizBorder_);
        entry->Y = row * (thumbHeight_ + vertBorder_);
        // Only grid mode adds a leading border, so the first cell starts at (horizBorder_,
        // vertBorder_) rather than at the origin.
        if (displayMode_ == mdGrid) {
            entry->X += horizBorder_;
            entry->Y += vertBorder_;
        }
        entry->Row = row;
        entry->Col = column;
        maxX = std::max(maxX, entry->X);
        maxY = std::max(maxY, entry->Y);
        ++column;
        // In single mode every entry gets column 0 and row 0, so all entries share one cell and
        // the extent is one cell.
        if (displayMode_ == mdSingle) {
            column = 0;
            row = 0;
        } else if (column == columns) {
            column = 0;
            ++row;
        }
    }
    // The extent is the last cell's origin plus one cell and one trailing border. For example,
    // with cells of 100 and borders of 4, a maxX of 316 gives a width of 420.
    extentWidth_ = maxX + thumbWidth_ + horizBorder_;
    extentHeight_ = maxY + thumbHeight_ + vertBorder_;
}

int32_t TVuridArMView::GridClientWidth() const { return ClientWidth(); }

int32_t TVuridArMView::GridClientHeight() const { return ClientHeight(); }

TPoint TVuridArMView::GetMaxViewXY() {
    // These are the largest scroll offsets; each is 0 when the content fits in that direction.
    return Point(std::max(extentWidth_ - GridClientWidth(), 0), std::max(extentHeight_ - GridClientHeight(), 0));
}

bool TVuridArMView::HasWindow() const { return Parent() != nullptr; }

void TVuridArMView::UpdateEx(bool flushThumbnails) {
    // Skips the update while painting is locked, while being destroyed, with no parent window, or
    // when called again from inside itself.
    if (paintLockCount_ > 0 || insideUpdate_ || destroying_ || !HasWindow()) return;
    insideUpdate_ = true;
    if (flushThumbnails) InvalidateAllThumbnails();
    ComputeGrid();
    // Each pass clamps the view offsets to the new maximum and reports a change through
    // DoViewChange. It then rebuilds the scroll bars. The layout is recomputed until the client
    // size stops changing, for at most 9 passes.
    for (int32_t pass = 0; pass < 9; ++pass) {
        const int32_t width = GridClientWidth(), height = GridClientHeight();
        const TPoint maximum = GetMaxViewXY();
        const int32_t x = std::clamp(viewX_, 0, maximum.X), y = std::clamp(viewY_, 0, maximum.Y);
        if (x != viewX_ || y != viewY_) {
            {
                TIELockGuard guard(lock_);
                viewX_ = x;
                viewY_ = y;
            }
            DoViewChange(0);
        }
        SetupScrollBars();
        // Showing or hiding a bar changes the client size: lay out again until it settles.
        if (width == GridClientWidth() && height == GridClientHeight()) break;
        ComputeGrid();
    }
    // The bitmap-change handlers run only after the layout has settled, and the whole window is
    // then repainted.
    CallBitmapChangeHandlers();
    insideUpdate_ = false;
    Invalidate();
}

// Sets both window scroll bars up for the current extent: the offsets map to 0..65535 through a
// factor per axis.
void TVuridArMView::SetupScrollBars() {
    const TPoint maximum = GetMaxViewXY();
    auto setup = [this](TIEMScrollBar& bar, bool allowed, int32_t maxOffset, int32_t clientSize, int32_t offset) {
        // A bar that the scroll style does not allow is hidden.
        if (!allowed) {
            bar.Visible = false;
        } else if (maxOffset < 1) {
            bar.Enabled = false;
            bar.Visible = KeepScrollBars;
            bar.Position = 0;
        } else {
            // Factor is chosen so that about 65536 bar units cover the client size plus the
            // maximal offset. For example, with a client size of 400 and a maxOffset of 1000,
            // Factor is 1399 / 65536 ≈ 0.02135 and Page is 18738.
            bar.Factor = (double(clientSize) + maxOffset - 1) / 65536.0;
            bar.Page = int32_t(clientSize / bar.Factor);
            bar.Position = int32_t(offset / bar.Factor);
            bar.Enabled = true;
            bar.Visible = true;
        }
    };
    setup(horzBar_, scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth, maximum.X,
          GridClientWidth(), viewX_);
    setup(vertBar_, scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth, maximum.Y,
          GridClientHeight(), viewY_);
    ShowScrollBars();
}

void TVuridArMView::ShowScrollBars() {
    // Copies both stored bars to the window. A disabled bar is reported with a page and position
    // of 0.
    for (const bool vertical : {false, true}) {
        const TIEMScrollBar& bar = vertical ? vertBar_ : horzBar_;
        TScrollBarInfo info;
        info.Visible = bar.Visible;
        info.Enabled = bar.Enabled;
        info.Min = 0;
        info.Max = 65535;
        info.Page = bar.Enabled ? bar.Page : 0;
        info.Position = bar.Enabled ? bar.Position : 0;
        SetScrollBar(vertical ? SB_VERT : SB_HORZ, info);
    }
}

void TVuridArMView::SetViewX(int32_t value) { SetViewXY(value, viewY_); }
void TVuridArMView::SetViewY(int32_t value) { SetViewXY(viewX_, value); }

// Clamps the requested offsets and moves the bars to match. Unlike UpdateEx, it neither recomputes
// the grid nor calls DoViewChange.
void TVuridArMView::SetViewXY(int32_t x, int32_t y) {
    const TPoint maximum = GetMaxViewXY();
    {
        TIELockGuard guard(lock_);
        viewX_ = std::clamp(x, 0, maximum.X);
        viewY_ = std::clamp(y, 0, maximum.Y);
    }
    // Only enabled bars are moved, because Factor is set only when SetupScrollBars enables a bar.
    if (horzBar_.Enabled) horzBar_.Position = int32_t(viewX_ / horzBar_.Factor);
    if (vertBar_.Enabled) vertBar_.Position = int32_t(viewY_ / vertBar_.Factor);
    ShowScrollBars();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Appearance setters: store and run a full update

void TVuridArMView::Changed() { UpdateEx(true); }

void TVuridArMView::SetDisplayMode(TIEMDisplayMode value) {
    // While playing, the new mode is only remembered in savedDisplayMode_, and the current mode
    // stays in effect.
    if (playing_) {
        savedDisplayMode_ = value;
        return;
    }
    displayMode_ = value;
    Changed();
}

void TVuridArMView::SetGridWidth(int32_t value) { gridWidth_ = value; Changed(); }

void TVuridArMView::SetUpperGap(int32_t value) {
    // The saved gap is the one SetShowTexts restores. The active gap changes only while texts are
    // shown, because hidden texts force both gaps to 0.
    savedUpperGap_ = value;
    if (showTexts_) upperGap_ = value;
    Changed();
}

void TVuridArMView::SetBottomGap(int32_t value) {
    savedBottomGap_ = value;
    if (showTexts_) bottomGap_ = value;
    Changed();
}

void TVuridArMView::SetShowTexts(bool value) {
    showTexts_ = value;
    upperGap_ = value ? savedUpperGap_ : 0;
    bottomGap_ = value ? savedBottomGap_ : 0;
    Changed();
}

void TVuridArMView::SetStyle(TIEMStyle value) {
    if (value == style_) return;
    style_ = value;
    Changed();
}

void TVuridArMView::SetSelectionStyle(TIESStyle value) {
    if (value == selectionStyle_) return;
    selectionStyle_ = value;
    Changed();
}

void TVuridArMView::SetVisibleSelection(bool value) { visibleSelection_ = value; Changed(); }
void TVuridArMView::SetSelectionWidth(int32_t value) { selectionWidth_ = value; Changed(); }
void TVuridArMView::SetSelectionColor(TColor value) { selectionColor_ = value; Changed(); }
void TVuridArMView::SetThumbnailsBackground(TColor value) { thumbnailsBackground_ = value; Changed(); }
void TVuridArMView::SetDrawImageBackground(bool value) { drawImageBackground_ = value; Changed(); }
void TVuridArMView::SetEnableAlphaChannel(bool value) { enableAlphaChannel_ = value; Changed(); }

void TVuridArMView::SetThumbnailsBorderWidth(int32_t value) {
    if (value == thumbnailsBorderWidth_) return;
    thumbnailsBorderWidth_ = value;
    Changed();
}

void TVuridArMView::SetThumbnailsBorderColor(TColor value) {
    if (value == thumbnailsBorderColor_) return;
    thumbnailsBorderColor_ = value;
    Changed();
}

void TVuridArMView::SetThumbnailsInternalBorder(bool value) {
    if (value == thumbnailsInternalBorder_) return;
    thumbnailsInternalBorder_ = value;
    Changed();
}

void TVuridArMView::SetThumbnailsInternalBorderColor(TColor value) {
    if (value == thumbnailsInternalBorderColor_) return;
    thumbnailsInternalBorderColor_ = value;
    Changed();
}

void TVuridArMView::SetWallPaper(TPicture& picture) {
    wallPaper_->Assign(picture);
    Changed();
}

void TVuridArMView::SetWallPaperStyle(TIEWallPaperStyle value) {
    if (value == wallPaperStyle_) return;
    wallPaperStyle_ = value;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TVuridArMView::Paint() {
    const int32_t width = GridClientWidth(), height = GridClientHeight();
    // Nothing is painted while painting is locked or the client area is empty.
    if (paintLockCount_ > 0 || width <= 0 || height <= 0) return;
    // Images whose loading has finished are stored first, so this paint can already draw them.
    StoreFinishedLoads();
    if (!backBuffer_) {
        backBuffer_ = std::make_unique<TBitmap>();
        backBuffer_->SetPixelFormat(TPixelFormat::pf24bit);
    }
    // The 24-bit back buffer is kept between paints and resized only when the client size changes.
    // The whole view is composed in it and then copied to the window in one draw.
    if (backBuffer_->Width() != width || backBuffer_->Height() != height) backBuffer_->SetSize(width, height);
    TBitmap* buffer = backBuffer_.get();
    PaintToBitmap(*buffer);
    Canvas().Draw(0, 0, *buffer);
}

void TVuridArMView::PaintToBitmap(TBitmap& dest) {
    const int32_t width = dest.Width(), height = dest.Height();
    TCanvas& canvas = dest.Canvas();
    // The view's background in its style, with the wallpaper: the painter the single-image view
    // uses, with no image rectangle to frame.
    DrawBackgroundArea(ComponentState(), canvas, &dest, BackgroundStyle, Background(), 0, 0, width, height, 0, 0, 0, 0,
                       16, TBrushStyle::bsSolid, clBlue, wallPaper_.get(), wallPaperStyle_);

    for (;;) {
        const int32_t count = GetImageCount();
        // Single mode draws one cell. Single mode and playback start at playFrame_, clamped to the
        // valid range; otherwise drawing starts at index 0. When count is 0, cells is 0 and the
        // modulo below never runs.
        const int32_t cells = displayMode_ == mdSingle && count > 0 ? 1 : count;
        const int32_t first = (playing_ || displayMode_ == mdSingle) && count > 0 ? std::clamp(playFrame_, 0, count - 1) : 0;
        // OnAllDisplayed fires only on a change from not all displayed to all displayed, not on
        // every complete paint.
        const bool previous = allDisplayed_;
        allDisplayed_ = true;
        int32_t firstVisible = -1, lastVisible = count - 1;
        bool restart = false;
        for (int32_t k = 0; k < cells; ++k) {
            const int32_t index = (first + k) % count;
            // Progress is a percentage of cells already visited. For example, cell 3 of 12 reports
            // 25.
            if (OnDrawProgress && cells > 1) OnDrawProgress(this, int32_t(double(k) / cells * 100), index);
            if (IsImageVisible(index)) {
                if (firstVisible < 0) firstVisible = index;
                if (!HasStoredImage(index) && !HasDrawnThumbnail(index)) {
                    allDisplayed_ = false;
                    bool loaded = true;
                    // The selected image, a view without a thread pool, or a request the queue
                    // refuses is loaded synchronously; other images are queued for background
                    // loading.
                    if (index == selectedIndex_ || threadPoolSize_ == 0 || !QueueImageLoad(index)) loaded = LoadImageNow(index);
                    // With RemoveCorrupted, an image that fails to load is removed and the whole
                    // pass starts over on a recomputed grid, because the indices have shifted.
                    if (!loaded && RemoveCorrupted) {
                        RemoveImage(index);
                        restart = true;
                        break;
                    }
                }
                const bool selected = (index == selectedIndex_ || (enableMultiSelect_ && IsSelected(index))) &&
                                      visibleSelection_ && displayMode_ == mdGrid;
                if (!HasStoredImage(index) && !HasDrawnThumbnail(index)) allDisplayed_ = false;
                DrawThumbnail(dest, index, selected);
            } else if (firstVisible >= 0 && lastVisible == count - 1) {
                lastVisible = index - 1;
            }
        }
        if (restart) {
            ComputeGrid();
            continue;
        }
        LoadAndFreeDuringPaint(firstVisible, lastVisible);
        if (OnDrawProgress && cells > 1) OnDrawProgress(this, 100, 0);
        if (allDisplayed_ && !previous && OnAllDisplayed) OnAllDisplayed(this);
        break;
    }
}

void TVuridArMView::LoadAndFreeDuringPaint(int32_t firstVisible, int32_t lastVisible) {
    const int32_t count = GetImageCount();
    // Look-ahead needs a thread pool and cells after the last visible one. It collects up to
    // LookAheadCount following images that have neither a stored image nor a drawn thumbnail.
    if (LookAheadCount > 0 && threadPoolSize_ > 0 && lastVisible + 1 < count) {
        std::vector<int32_t> ahead;
        for (int32_t index = lastVisible + 1; index < count && int32_t(ahead.size()) < LookAheadCount; ++index)
            if (!HasStoredImage(index) && !HasDrawnThumbnail(index)) ahead.push_back(index);
        {
            TIELockGuard guard(lock_);
            // The list is published under lock_ before the loads are queued.
            lookAheadList_ = ahead;
        }
        for (int32_t index : ahead) QueueImageLoad(index);
    }
    if (ImageFreeDistance >= 0 && firstVisible >= 0) {
        // The distance is at least LookAheadCount, so images just requested by the look-ahead are
        // not freed by the next paint.
        const int32_t distance = std::max(LookAheadCount, ImageFreeDistance);
        TIELockGuard guard(lock_);
        for (int32_t index = 0; index < count; ++index) {
            // For example, with firstVisible 20, lastVisible 35 and distance 10, indices 10 to 45
            // are kept.
            if (index >= firstVisible - distance && index <= lastVisible + distance) continue;
            TIEImageInfo& entry = *images_[size_t(index)];
            // Only images that are not marked Out and that have a source to reload from are freed
            // from the image store.
            if (entry.Image != nullptr && !entry.Image->Out && HasImageSource(entry)) {
                imageStore_->Delete(entry.Image);
                entry.Image = nullptr;
            }
        }
    }
}

void TVuridArMView::DrawThumbnail(TBitmap& dest, int32_t index, bool selected) {
    // lock_ is held for the whole cell, so no entry field changes while the cell is drawn.
    TIELockGuard guard(lock_);
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return;
    TCanvas& canvas = dest.Canvas();
    // The cell is placed in window coordinates by subtracting the scroll offsets from its layout
    // position.
    int32_t x = entry->X - viewX_, y = entry->Y - viewY_, w = thumbWidth_, h = thumbHeight_;
    if (OnBeforeImageDraw) OnBeforeImageDraw(this, index, x, y, canvas);
    // Frame bitmaps are used only when both the normal and the selected frame are set. The picture
    // then goes into FrameInnerRect, relative to the cell origin.
    const bool frames = FrameBitmap != nullptr && SelectedFrameBitmap != nullptr;
    if (frames) {
        TIEBitmap* frame = selected ? SelectedFrameBitmap : FrameBitmap;
        frame->RenderToTBitmap(dest, x, y, w, h, 0, 0, frame->GetWidth(), frame->GetHeight(), 255, rfNone, 0);
        x += FrameInnerRect.Left;
        y += FrameInnerRect.Top;
        w = FrameInnerRect.Right - FrameInnerRect.Left;
        h = FrameInnerRect.Bottom - FrameInnerRect.Top;
    }
    if (OnBeforeImageDrawEx) {
        // The handler receives the rectangle relative to the current origin and may shrink or move
        // it; x, y, w and h follow its changes.
        TRect thumbRect = Rect(0, 0, w, h);
        OnBeforeImageDrawEx(this, index, x, y, dest, thumbRect);
        x += thumbRect.Left;
        y += thumbRect.Top;
        w = thumbRect.Right - thumbRect.Left;
        h = thumbRect.Bottom - thumbRect.Top;
    }
    TIEMText& bottomText = *entry->Texts[2];
    int32_t bottomHeight = 0;
    if (showTexts_ && !bottomText.Caption.empty()) {
        canvas.Font().Assign(bottomText.Font());
        bottomHeight = canvas.TextHeight(bottomText.Caption);
    }
    // The picture gets the height left after both gaps and the bottom caption's height, measured
    // with that caption's font.
    const int32_t available = h - bottomGap_ - upperGap_ - bottomHeight;
    TColor cellColor = thumbnailsBackground_;
    // The colour priority is: the selection background in the ACD selection style, then the
    // entry's own background if enabled, then thumbnailsBackground_.
    if (selected && selectionStyle_ == iessACD)
        cellColor = SelectedBackgroundColor;
    else if (drawImageBackground_)
        cellColor = entry->Background;
    if (FillThumbnailBackground) FillSolid(canvas, Rect(x, y, x + w, y + h), cellColor);

    int32_t px = x, py = y + upperGap_, iw = 0, ih = 0;
    if (entry->Image != nullptr || entry->CacheImage != nullptr) {
        DrawPicture(dest, *entry, index, x, y, w, available, cellColor, px, py, iw, ih);
        if (thumbnailsInternalBorder_) {
            canvas.Pen().SetColor(thumbnailsInternalBorderColor_);
            canvas.Pen().SetWidth(1);
            canvas.Brush().SetStyle(TBrushStyle::bsClear);
            // ImageRect is relative to the picture origin, so the internal border is offset by px
            // and py.
            canvas.Rectangle(entry->ImageRect.Left + px, entry->ImageRect.Top + py, entry->ImageRect.Right + px,
                             entry->ImageRect.Bottom + py);
        }
        if (FillThumbnailBackground) {
            // The cell colour is repainted on the left, right, top and bottom strips around the
            // picture rectangle; only px..px+iw by py..py+ih is left as drawn.
            FillSolid(canvas, Rect(x, y, px, y + h), cellColor);
            FillSolid(canvas, Rect(px + iw, y, x + w, y + h), cellColor);
            FillSolid(canvas, Rect(px, y, px + iw, py), cellColor);
            FillSolid(canvas, Rect(px, py + ih, px + iw, y + h), cellColor);
        }
    }

    int32_t infoHeight = 0;
    if (showTexts_) DrawCaptions(canvas, *entry, selected, x, y, w, h, bottomHeight, infoHeight);

    // The ACD style draws three frames: a sunken frame around the picture, a raised frame around
    // the cell above the info band, and a sunken frame around the info band. All of them use the
    // infoHeight that DrawCaptions returns.
    if (style_ == iemsACD) {
        const TColor gray = TColor(0x808080);
        if (iw > 0 && ih > 0) Frame3D(canvas, px, py, px + iw - 1, py + ih - 1, gray, clWhite);
        if (upperGap_ + bottomGap_ > 0 || (showTexts_ && !bottomText.Caption.empty()))
            Frame3D(canvas, x, y, x + w - 1, y + h - infoHeight - 1, clWhite, clBlack);
        if (showTexts_ && !entry->Texts[1]->Caption.empty())
            Frame3D(canvas, x, y + h - infoHeight + 2, x + w - 1, y + h - 1, gray, clWhite);
    }
    if (OnImageDraw) OnImageDraw(this, index, x, y, canvas);
    if (OnImageDraw2) OnImageDraw2(this, index, x, y, Rect(px, py, px + iw, py + ih), canvas);

    if (thumbnailsBorderWidth_ > 0) {
        canvas.Pen().SetWidth(1);
        canvas.Pen().SetStyle(TPenStyle::psSolid);
        canvas.Pen().SetColor(thumbnailsBorderColor_);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        for (int32_t i = 1; i <= thumbnailsBorderWidth_; ++i) {
            if (ThumbnailCornerDivisor > 0) {
                // The corner size is the shorter cell side divided by ThumbnailCornerDivisor. For
                // example, 120 by 90 with a divisor of 10 gives 9.
                const int32_t corner = std::min(w, h) / ThumbnailCornerDivisor;
                // Each pass draws a frame one pixel further out, so the border lies entirely
                // outside the cell.
                canvas.RoundRect(x - i, y - i, x + w + i, y + h + i, corner, corner);
            } else {
                canvas.Rectangle(x - i, y - i, x + w + i, y + h + i);
            }
        }
    }

    // A frame is drawn only when the selection shows in no other way: the ACD style shows it
    // through the background colour, and frame bitmaps show it through SelectedFrameBitmap.
    if (selected && selectionStyle_ != iessACD && !OnBeforeImageDrawEx && !frames) {
        TIECanvas frameCanvas(canvas);
        frameCanvas.Pen().SetColor(selectionColor_);
        frameCanvas.Pen().SetStyle(TPenStyle::psSolid);
        frameCanvas.Brush().SetStyle(TBrushStyle::bsClear);
        // The frame width depends on focus: selectionWidth_ when focused, SelectionWidthUnfocused
        // otherwise.
        const int32_t width = Focused() ? selectionWidth_ : SelectionWidthUnfocused;
        if (RoundSelectionFrame) {
            frameCanvas.Pen().SetWidth(width);
            frameCanvas.RoundRect(x, y, x + w, y + h, 4, 4);
        } else {
            frameCanvas.Pen().SetWidth(1);
            for (int32_t i = 1; i <= width; ++i) frameCanvas.Rectangle(x - i, y - i, x + w + i, y + h + i);
        }
    }
}

void TVuridArMView::DrawPicture(TBitmap& dest, TIEImageInfo& entry, int32_t index, int32_t x, int32_t y, int32_t w,
                                int32_t available, TColor cellColor, int32_t& px, int32_t& py, int32_t& iw,
                                int32_t& ih) {
    (void)index;
    (void)cellColor;
    std::vector<uint8_t*> rows;
    std::vector<int32_t> xMap, yMap;
    // Without a cached thumbnail, the picture is taken from the image store, fitted, resampled and
    // drawn, and may be added to the cache.
    if (entry.CacheImage == nullptr) {
        const int32_t storedWidth = imageStore_->GetImageWidth(entry.Image);
        const int32_t storedHeight = imageStore_->GetImageHeight(entry.Image);
        iw = storedWidth;
        ih = storedHeight;
        // A picture is scaled only when it is larger than the space or when enlargeSmallImages_ is
        // set; otherwise it keeps its stored size.
        if (enlargeSmallImages_ || w < storedWidth || available < storedHeight)
            IEFitSize(storedWidth, storedHeight, w, available, iw, ih);
        // The picture is centred in the space. For example, w 120 and iw 80 give px = x + 20.
        px = x + std::abs(w - iw) / 2;
        py = y + upperGap_ + std::abs(available - ih) / 2;
        // An empty stored size leaves iw and ih at 0, so the callers draw no internal border or
        // picture frame.
        if (storedWidth < 1 || storedHeight < 1) {
            iw = ih = 0;
            return;
        }
        // A private copy of the stored image: the resampling below may recolour it.
        TIEBitmap source;
        if (TIEBitmap* shared = imageStore_->GetBitmap(entry.Image)) {
            source.Assign(shared);
            imageStore_->ReleaseBitmap(shared, false);
        }
        if (source.IsEmpty()) {
            iw = ih = 0;
            return;
        }
        TResampleFilter filter = ThumbnailDrawFilter;
        TIEBitmap thumb;
        const bool reducing = iw < storedWidth || ih < storedHeight;
        // A 1-bit image that is being reduced is resampled into 24-bit with rfFastLinear, so the
        // reduction can produce intermediate shades. Other images keep their format and palette.
        if (source.GetPixelFormat() == ie1g && reducing) {
            filter = rfFastLinear;
            thumb.Allocate(iw, ih, ie24RGB);
        } else {
            thumb.Allocate(iw, ih, source.GetPixelFormat());
            for (int32_t i = 0; i < source.GetPaletteLength(); ++i) thumb.SetPaletteColor(i, source.GetPaletteColor(i));
        }
        ResampleBitmap(source, thumb, filter, nullptr, {});
        if (ThumbnailCornerDivisor > 0) {
            // The radius uses the picture height plus both gaps, which is the cell height minus
            // the bottom caption.
            const int32_t radius = std::min(w, available + bottomGap_ + upperGap_) / ThumbnailCornerDivisor;
            RoundCornersAlpha(thumb, radius, radius);
        }
        entry.ImageRect = Rect(0, 0, iw, ih);
        if (SoftShadow.Enabled) {
            TIEBitmap shadowed;
            thumb.TransferTo(shadowed);
            shadowed.SetPixelFormat(ie24RGB);
            AddSoftShadow(shadowed, SoftShadow.Radius, SoftShadow.OffsetX, SoftShadow.OffsetY, SoftShadow.Intensity,
                          true, SoftShadow.ShadowColor, nullptr, {});
            // The shadowed bitmap is resampled back to iw by ih. ImageRect then marks where the
            // unshadowed picture lies when the shadowed bitmap is larger. For example, iw 100 and
            // a shadowed width of 120 give sx 0.833 and ox 10, so Left is 8 and Right is 92.
            thumb.Allocate(iw, ih, ie24RGB);
            ResampleBitmap(shadowed, thumb, rfTriangle, nullptr, {});
            const double sx = double(iw) / shadowed.GetWidth(), sy = double(ih) / shadowed.GetHeight();
            const int32_t ox = (shadowed.GetWidth() - iw) / 2, oy = (shadowed.GetHeight() - ih) / 2;
            entry.ImageRect = Rect(int32_t(ox * sx), int32_t(oy * sy), int32_t((iw + ox) * sx) + 1,
                                   int32_t((ih + oy) * sy) + 1);
        }
        thumb.RenderToTBitmapEx(dest, rows, xMap, yMap, nullptr, px, py, iw, ih, 0, 0, iw, ih, enableAlphaChannel_,
                                false, 255, filter, true, 0);
        // The thumbnail is cached after drawing, together with the source dimensions from the
        // store, so later paints use the branch below without resampling.
        if (CacheDrawnThumbnails) {
            entry.CacheImage = thumbnailCache_->AddBitmap(thumb);
            if (entry.CacheImage != nullptr) {
                thumbnailCache_->SetImageSourceWidth(entry.CacheImage, imageStore_->GetImageSourceWidth(entry.Image));
                thumbnailCache_->SetImageSourceHeight(entry.CacheImage, imageStore_->GetImageSourceHeight(entry.Image));
            }
        }
        return;
    }
    // A cached thumbnail is already at its drawn size, so it is rendered 1:1 with rfNone and with
    // alpha on. ImageRect keeps the value from the paint that filled the cache.
    iw = thumbnailCache_->GetImageWidth(entry.CacheImage);
    ih = thumbnailCache_->GetImageHeight(entry.CacheImage);
    px = x + std::abs(w - iw) / 2;
    py = y + upperGap_ + std::abs(available - ih) / 2;
    if (TIEBitmap* cached = thumbnailCache_->GetBitmap(entry.CacheImage)) {
        cached->RenderToTBitmapEx(dest, rows, xMap, yMap, nullptr, px, py, iw, ih, 0, 0, iw, ih, true, false, 255,
                                  rfNone, true, 0);
        thumbnailCache_->ReleaseBitmap(cached, false);
    }
}

void TVuridArMView::DrawCaptions(TCanvas& canvas, TIEImageInfo& entry, bool selected, int32_t x, int32_t y, int32_t w,
                                 int32_t h, int32_t bottomHeight, int32_t& infoHeight) {
    infoHeight = 0;
    // Prepares the canvas for one caption and returns its text, shortened to the cell's width.
    auto prepare = [&](TIEMText& text) {
        canvas.Font().Assign(text.Font());
        canvas.Brush().SetStyle(text.BackgroundStyle);
        const bool highlighted = selected && selectionStyle_ == iessACD;
        if (highlighted) canvas.Font().SetColor(SelectedTextColor);
        if (text.BackgroundStyle != TBrushStyle::bsClear)
            canvas.Brush().SetColor(highlighted ? SelectedBackgroundColor : text.Background);
        return IEShortenCaption(canvas, text.Caption, w, text.TruncSide);
    };
    // Fills a band in solid style and then restores the brush style that prepare set, so the
    // caption's own background style still applies to TextOut.
    auto fillBand = [&](const TRect& band) {
        const TBrushStyle style = canvas.Brush().Style();
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.FillRect(band);
        canvas.Brush().SetStyle(style);
    };
    TIEMText& top = *entry.Texts[0];
    if (!top.Caption.empty()) {
        const WideString shown = prepare(top);
        const int32_t textHeight = canvas.TextHeight(shown);
        // The top caption sits at the cell's top edge, centred horizontally.
        if (style_ == iemsFlat && top.BackgroundStyle != TBrushStyle::bsSolid) fillBand(Rect(x, y, x + w, y + textHeight));
        canvas.TextOut(x + (w - canvas.TextWidth(shown)) / 2, y, shown);
    }
    TIEMText& bottom = *entry.Texts[2];
    if (!bottom.Caption.empty()) {
        const WideString shown = prepare(bottom);
        // The bottom caption ends bottomGap_ above the cell bottom and is bottomHeight tall, the
        // same height that was reserved for it before the picture was placed.
        const int32_t bandBottom = y + h - bottomGap_;
        if (style_ == iemsFlat && bottom.BackgroundStyle == TBrushStyle::bsSolid)
            fillBand(Rect(x, bandBottom - bottomHeight, x + w, bandBottom));
        canvas.TextOut(x + (w - canvas.TextWidth(shown)) / 2, bandBottom - bottomHeight, shown);
    }
    TIEMText& info = *entry.Texts[1];
    if (!info.Caption.empty()) {
        const WideString shown = prepare(info);
        const int32_t textHeight = canvas.TextHeight(shown);
        // The info caption occupies the cell's last rows. It is centred within w - 2, starting at
        // x + 1.
        infoHeight = textHeight;
        if (info.BackgroundStyle == TBrushStyle::bsSolid) fillBand(Rect(x, y + h - textHeight - 1, x + w, y + h));
        canvas.TextOut(x + (w - canvas.TextWidth(shown) - 2) / 2 + 1, y + h - textHeight - 1, shown);
        // The returned height is the text height plus 3 for the ACD frames. For example, a text
        // height of 14 gives 17, and the info band frame then starts at y + h - 15, where the text
        // starts.
        infoHeight = textHeight + 3;
    }
}
