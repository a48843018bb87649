/*
 * Lays out and draws image buttons. CalcButtonLayout places a glyph and its text inside a
 * rectangle, and TButtonGlyph splits one bitmap strip into per-state images and draws them with
 * the bottom-left pixel's colour as transparent. TBitBtn passes glyph and layout changes on to its
 * widget handle. TSpeedButton moves its state through mouse events, keeps one button down per
 * GroupIndex among its parent's speed buttons, follows a linked action's Checked through its
 * action link, and paints face, glyph and caption.
 */
#include "forms/Buttons.h"

#include <algorithm>

#include "forms/ExtCtrls.h"
#include "forms/Menus.h"
#include "forms/WidgetSet.h"

// Margin or spacing -1 means automatic. Example: horizontal, room 100, glyph 16, text 40, both -1:
// margin and spacing are (100-56)/3=14, so the glyph sits at 14 and the text at 14+16+14=44, all
// offset by client.Left.
TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint glyphSize, TPoint textSize, TButtonLayout layout,
                                     int margin, int spacing) {
    bool horizontal = layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
    int clientW = client.Width();
    int clientH = client.Height();
    // With no glyph or no text there is nothing to space apart.
    if (glyphSize.X == 0 || textSize.X == 0) spacing = 0;
    int room = horizontal ? clientW : clientH;
    int glyphExtent = horizontal ? glyphSize.X : glyphSize.Y;
    int textExtent = horizontal ? textSize.X : textSize.Y;
    if (margin == -1) {
        if (spacing == -1) {
            margin = (room - glyphExtent - textExtent) / 3;
            spacing = margin;
        } else {
            // Centres glyph, spacing and text together, with +1 rounding up; room 100 and 16+4+40
            // gives (40+1)/2=20.
            margin = (room - (glyphExtent + spacing + textExtent) + 1) / 2;
        }
    } else if (spacing == -1) {
        // Spacing takes half of what margin, glyph and text leave; room 100, margin 4, glyph 16,
        // text 40 gives 40/2=20.
        spacing = (room - (margin + glyphExtent) - textExtent) / 2;
    }
    TButtonLayoutResult result;
    if (horizontal) {
        // On the other axis each part is centred on its own, with +1 rounding an odd difference
        // up.
        result.GlyphPos.Y = (clientH - glyphSize.Y + 1) / 2;
        result.TextPos.Y = (clientH - textSize.Y + 1) / 2;
    } else {
        result.GlyphPos.X = (clientW - glyphSize.X + 1) / 2;
        result.TextPos.X = (clientW - textSize.X + 1) / 2;
    }
    switch (layout) {
    case TButtonLayout::blGlyphLeft:
        result.GlyphPos.X = margin;
        result.TextPos.X = result.GlyphPos.X + glyphSize.X + spacing;
        break;
    case TButtonLayout::blGlyphRight:
        // Right and bottom layouts measure the margin from the far edge and put the text before
        // the glyph.
        result.GlyphPos.X = clientW - margin - glyphSize.X;
        result.TextPos.X = result.GlyphPos.X - spacing - textSize.X;
        break;
    case TButtonLayout::blGlyphTop:
        result.GlyphPos.Y = margin;
        result.TextPos.Y = result.GlyphPos.Y + glyphSize.Y + spacing;
        break;
    case TButtonLayout::blGlyphBottom:
        result.GlyphPos.Y = clientH - margin - glyphSize.Y;
        result.TextPos.Y = result.GlyphPos.Y - spacing - textSize.Y;
        break;
    }
    // Everything above is relative to the client's origin; this moves it into the canvas
    // coordinates of client.
    result.GlyphPos.X += client.Left;
    result.GlyphPos.Y += client.Top;
    result.TextPos.X += client.Left;
    result.TextPos.Y += client.Top;
    return result;
}

// Draws two one-pixel frames whose colours swap between pressed and raised, then fills rect, a
// reference, as the frames left it.
void DrawButtonFace(TCanvas& canvas, TRect& rect, bool isDown) {
    if (isDown) {
        Frame3D(canvas, rect, clWindowFrame, clBtnHighlight, 1);
        Frame3D(canvas, rect, clBtnShadow, clBtnFace, 1);
    } else {
        Frame3D(canvas, rect, clBtnHighlight, clWindowFrame, 1);
        Frame3D(canvas, rect, clBtnFace, clBtnShadow, 1);
    }
    canvas.Brush().SetColor(clBtnFace);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(rect);
}

// ---------------------------------------------------------------------------------------------
// TButtonGlyph

TButtonGlyph::TButtonGlyph() : glyph_(std::make_unique<TBitmap>()) {
    // Passes the bitmap's changes on with the glyph bitmap as sender.
    glyph_->OnChange = [this](TObject*) { if (OnChange) OnChange(glyph_.get()); };
}

TPoint TButtonGlyph::SliceSize() const {
    if (glyph_->Empty()) return Point(0, 0);
    // Each state image is a slice of the strip; 64 pixels wide with 4 glyphs gives 16, and the
    // width never drops below 1.
    return Point(std::max(1, glyph_->Width() / numGlyphs_), glyph_->Height());
}

void TButtonGlyph::GetSlice(TButtonState state, TBitmap& slice) {
    TPoint size = SliceSize();
    slice.SetPixelFormat(TPixelFormat::pf24bit);
    slice.SetSize(size.X, size.Y);
    if (size.X == 0) return;
    int index = 0;
    switch (state) {
    case TButtonState::bsUp: index = 0; break;
    // A state with no image of its own falls back: disabled and down to slice 0, exclusive to
    // slice 3, else 2, else 0.
    case TButtonState::bsDisabled: index = numGlyphs_ > 1 ? 1 : 0; break;
    case TButtonState::bsDown: index = numGlyphs_ > 2 ? 2 : 0; break;
    case TButtonState::bsExclusive: index = numGlyphs_ > 3 ? 3 : (numGlyphs_ > 2 ? 2 : 0); break;
    }
    // The slice's copy mode is restored after copying, so the caller's canvas settings stay as
    // they were.
    uint32_t mode = slice.Canvas().CopyMode();
    slice.Canvas().SetCopyMode(cmSrcCopy);
    slice.Canvas().CopyRect(Rect(0, 0, size.X, size.Y), glyph_->Canvas(), Bounds(index * size.X, 0, size.X, size.Y));
    slice.Canvas().SetCopyMode(mode);
}

void TButtonGlyph::Draw(TCanvas& canvas, int x, int y, TButtonState state) {
    if (glyph_->Empty()) return;
    TBitmap slice;
    GetSlice(state, slice);
    // The bottom-left pixel of the whole strip gives the transparent colour; slice pixels of that
    // colour are skipped.
    TColor key = ColorToRGB(glyph_->Canvas().Pixels(0, glyph_->Height() - 1));
    // A glyph without a disabled picture of its own is shown disabled embossed: its shape in the
    // highlight colour one pixel down and right, and in the shadow colour over it.
    const bool emboss = state == TButtonState::bsDisabled && numGlyphs_ == 1;
    // An embossed draw makes two passes; any other state runs only pass 1, which copies the pixels
    // as they are.
    for (int pass = emboss ? 0 : 1; pass < 2; ++pass)
        for (int py = 0; py < slice.Height(); ++py)
            for (int px = 0; px < slice.Width(); ++px) {
                TColor c = slice.Canvas().Pixels(px, py);
                if (ColorToRGB(c) == COLORREF(key)) continue;
                if (!emboss) canvas.SetPixels(x + px, y + py, c);
                else if (pass == 0) canvas.SetPixels(x + px + 1, y + py + 1, clBtnHighlight);
                else canvas.SetPixels(x + px, y + py, clBtnShadow);
            }
}

// ---------------------------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
    glyph_.OnChange = [this](TObject*) { GlyphChanged(); };
}

void TBitBtn::GlyphChanged() {
    // Without an allocated handle a change is only stored; the widget picks it up whenever it next
    // reads the button.
    if (HandleAllocated()) Handle()->StateChanged();
}

void TBitBtn::ParentEnabledChanged() {
    TButton::ParentEnabledChanged();
    GlyphChanged();
}

void TBitBtn::SetNumGlyphs(int value) {
    glyph_.SetNumGlyphs(value);
    GlyphChanged();
}

void TBitBtn::SetLayout(TButtonLayout value) {
    layout_ = value;
    GlyphChanged();
}

void TBitBtn::SetMargin(int value) {
    // Values below -1 are clamped to -1, the automatic setting CalcButtonLayout understands.
    margin_ = std::max(value, -1);
    GlyphChanged();
}

void TBitBtn::SetSpacing(int value) {
    spacing_ = std::max(value, -1);
    GlyphChanged();
}

// Renders the current slice over the button-face colour into the reused member image_, drawn
// disabled when the button or a parent is disabled; the returned reference shows the result of the
// latest call.
TBitmap& TBitBtn::GlyphImage() {
    TPoint size = glyph_.SliceSize();
    image_.SetPixelFormat(TPixelFormat::pf24bit);
    image_.SetSize(size.X, size.Y);
    if (size.X > 0) {
        image_.Canvas().Brush().SetColor(clBtnFace);
        image_.Canvas().FillRect(Rect(0, 0, size.X, size.Y));
        glyph_.Draw(image_.Canvas(), 0, 0, EnabledWithParents() ? TButtonState::bsUp : TButtonState::bsDisabled);
    }
    return image_;
}

// ---------------------------------------------------------------------------------------------
// TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
    controlStyle_ = csCaptureMouse | csDoubleClicks;
    glyph_.OnChange = [this](TObject*) { Invalidate(); };
}

void TSpeedButton::SetNumGlyphs(int value) {
    glyph_.SetNumGlyphs(value);
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
    layout_ = value;
    Invalidate();
}

void TSpeedButton::SetMargin(int value) {
    margin_ = std::max(value, -1);
    Invalidate();
}

void TSpeedButton::SetSpacing(int value) {
    spacing_ = std::max(value, -1);
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    // Negative values become 0, and leaving every group forces the button up.
    groupIndex_ = std::max(value, 0);
    if (groupIndex_ == 0) SetDown(false);
    // A button that joins a group while down releases the group's other down buttons.
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
    if (value == allowAllUp_) return;
    allowAllUp_ = value;
    // The whole group shares the setting.
    if (Parent() && groupIndex_ > 0)
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); other && other->groupIndex_ == groupIndex_)
                other->allowAllUp_ = value;
}

void TSpeedButton::SetDown(bool value) {
    // A button outside any group is never down.
    if (groupIndex_ == 0) value = false;
    if (value == down_) return;
    // A down button in a group without AllowAllUp refuses to be released this way; another button
    // going down in UpdateExclusive releases it.
    if (down_ && !allowAllUp_) return;
    down_ = value;
    if (value) {
        if (state_ == TButtonState::bsUp) Invalidate();
        state_ = TButtonState::bsExclusive;
    } else {
        state_ = TButtonState::bsUp;
    }
    Invalidate();
    // Only going down touches the group, releasing the other down buttons.
    if (value) UpdateExclusive();
}

// Siblings are released by writing their fields directly, so their own AllowAllUp does not stop
// it; they also take this button's AllowAllUp.
void TSpeedButton::UpdateExclusive() {
    if (!down_ || groupIndex_ == 0 || !Parent()) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
        if (other->down_) {
            other->down_ = false;
            other->state_ = TButtonState::bsUp;
            other->Invalidate();
        }
        other->allowAllUp_ = allowAllUp_;
    }
}

void TSpeedButton::SetFlat(bool value) {
    if (value == flat_) return;
    flat_ = value;
    Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // Only the left button of an enabled button starts a press; dragging_ links the later move and
    // release to this press.
    if (button != TMouseButton::mbLeft || !EnabledWithParents()) return;
    // A button already down keeps its exclusive look rather than showing bsDown.
    if (!down_) {
        state_ = TButtonState::bsDown;
        Invalidate();
    }
    dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_) return;
    bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    // Inside the bounds the button looks pressed, outside it returns to its resting look; a button
    // already down keeps bsExclusive in either case.
    TButtonState wanted = inside ? TButtonState::bsDown : (down_ ? TButtonState::bsExclusive : TButtonState::bsUp);
    if (down_ && inside) wanted = TButtonState::bsExclusive;
    if (wanted != state_) {
        state_ = wanted;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_) return;
    dragging_ = false;
    bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
    // An ungrouped button clicks only when released inside its bounds.
    if (groupIndex_ == 0) {
        state_ = TButtonState::bsUp;
        mouseInControl_ = mouseInControl_ && inside;
        Invalidate();
        if (inside) Click();
        return;
    }
    if (inside) {
        bool wasDown = down_;
        // Toggles Down; when the group refuses to release, the button stays down and Click still
        // runs.
        SetDown(!down_);
        if (wasDown && down_) state_ = TButtonState::bsExclusive;   // the group kept it down
        Invalidate();
        Click();
    } else {
        // Releasing outside restores the resting look without a click.
        state_ = down_ ? TButtonState::bsExclusive : TButtonState::bsUp;
        Invalidate();
    }
}

void TSpeedButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    mouseInControl_ = true;
    // Flat buttons draw a hover frame, so entering and leaving repaint them.
    if (flat_ && EnabledWithParents()) Invalidate();
}

void TSpeedButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    mouseInControl_ = false;
    if (flat_ && Enabled()) Invalidate();
}

// Disabled with itself or a parent, a button lets go of a press it was taking.
void TSpeedButton::EnabledChanged() {
    const bool enabled = EnabledWithParents();
    // Recomputes the look from scratch: disabled, else exclusive when down, else up.
    state_ = enabled ? (down_ ? TButtonState::bsExclusive : TButtonState::bsUp) : TButtonState::bsDisabled;
    // Disabling drops a press in progress, so the following MouseUp returns early without
    // clicking.
    dragging_ = dragging_ && enabled;
    Invalidate();
}

void TSpeedButton::ParentEnabledChanged() { EnabledChanged(); }

bool TSpeedButton::DialogChar(char16_t key, TShiftState) {
    char16_t hot = GetHotkey(Caption());
    // Compares the caption's hotkey with the key without regard to case, and needs the button
    // itself enabled and visible.
    if (!hot || !Enabled() || !Visible() || WideUpperCase(WideString(1, hot)) != WideUpperCase(WideString(1, key))) return false;
    Click();
    return true;
}

bool TSpeedButtonActionLink::IsCheckedLinked() {
    auto* action = dynamic_cast<TCustomAction*>(Action());
    auto* button = dynamic_cast<TSpeedButton*>(Control());
    // Linked only for a grouped button whose Down still equals Checked, that is, one that still
    // shows the action's old value; the action's setters tell their clients before they store it,
    // so this can be checked.
    return action && button && button->GroupIndex() != 0 && button->Down() == action->Checked();
}

void TSpeedButtonActionLink::SetChecked(bool value) {
    // IsCheckedLinked has already confirmed that the control is a TSpeedButton.
    if (IsCheckedLinked()) static_cast<TSpeedButton*>(Control())->SetDown(value);
}

void TSpeedButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    // With checkDefaults, the action's Checked is taken only when the button is up.
    if (action && (!checkDefaults || !down_)) SetDown(action->Checked());
}

// Speed buttons use this link so that an action's Checked reaches Down.
std::unique_ptr<TControlActionLink> TSpeedButton::CreateActionLink() { return std::make_unique<TSpeedButtonActionLink>(this); }

void TSpeedButton::Paint() {
    TCanvas& canvas = Canvas();
    TRect rect = ClientRect();
    // Both bsDown and bsExclusive draw pressed.
    bool pressed = state_ == TButtonState::bsDown || state_ == TButtonState::bsExclusive;
    if (!flat_) {
        DrawButtonFace(canvas, rect, pressed);
    } else {
        canvas.Brush().SetColor(Color());
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.FillRect(rect);
        // A flat button draws its frame only while pressed or hovered while enabled.
        if (pressed || (mouseInControl_ && EnabledWithParents())) {
            TRect frame = ClientRect();
            Frame3D(canvas, frame, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow, 1);
        }
    }
    TRect client = ClientRect();
    // Pressed content moves one pixel right and down.
    if (pressed) {
        client.Left += 1;
        client.Top += 1;
        client.Right += 1;
        client.Bottom += 1;
    }
    WideString caption = Caption();
    TRect textRect;
    // DT_CALCRECT only measures the caption into textRect; CalcButtonLayout drops the spacing when
    // the text width is 0.
    if (!caption.empty()) DrawControlText(canvas, caption, textRect, DT_SINGLELINE | DT_CALCRECT);
    TButtonLayoutResult layout = CalcButtonLayout(client, glyph_.SliceSize(), Point(textRect.Width(), textRect.Height()),
                                                  layout_, margin_, spacing_);
    glyph_.Draw(canvas, layout.GlyphPos.X, layout.GlyphPos.Y, state_);
    if (!caption.empty()) {
        TRect at = Bounds(layout.TextPos.X, layout.TextPos.Y, textRect.Width(), textRect.Height());
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        // bsClear draws the caption over the face without a background fill.
        if (state_ == TButtonState::bsDisabled) DrawDisabledControlText(canvas, caption, at, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        else DrawControlText(canvas, caption, at, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}
