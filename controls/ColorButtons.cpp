/*
 * Draws the button's glyphs in code, paints colours onto speed buttons, and builds TColorButton
 * from a face, an arrow and a palette window holding the automatic entry, forty swatches and a
 * dialog entry. Pressing the arrow (or Space or Enter) runs OpenPalette, which lays out and places
 * the palette. A click on an entry goes through EntryClick to SetSelectedColor, which presses the
 * matching entry and raises OnColorSelected. The button swaps in its own window procedures for the
 * palette, face and arrow: these track the drag bar, move a keyboard highlight (keyEntry_,
 * keyColumn_), hide a docked palette when it loses focus, tear it off when it is moved, and keep
 * face and arrow lit together.
 */
#include "controls/ColorButtons.h"

#include <algorithm>

#include "graphics/FrameDraw.h"

// Indexed by the swatch's Tag; LayoutPalette places index i at column i % 8 and row i / 8, so the
// 40 entries fill five rows of eight.
const std::array<TColor, 40> ColorButtonSwatches = {
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF,
};

namespace {

// Draws one 16 x 16 picture twice: normal at x 0, and at x 16 gray with a white emboss.
void DrawTwoGlyphs(TBitmap& bitmap, const std::function<void(TCanvas&, int dx, int dy, TColor)>& draw) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(32, 16);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(clSilver);
    canvas.FillRect(Rect(0, 0, 32, 16));
    draw(canvas, 0, 0, clBlack);
    // The white copy, one pixel right and down, is drawn before the gray one, so the gray covers
    // it except along the lower right edges, which gives the embossed disabled look.
    draw(canvas, 17, 1, clWhite);
    draw(canvas, 16, 0, clGray);
}

void Line(TCanvas& canvas, int x0, int y0, int x1, int y1, TColor colour) {
    canvas.Pen().SetColor(colour);
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
    // LineTo leaves out its end point, so the last pixel is set by hand to close each stroke.
    canvas.SetPixels(x1, y1, colour);
}

}  // namespace

// An unknown name leaves a 0 x 0 bitmap, which the face treats as having no glyph.
void LoadColorButtonBitmap(const std::string& name, TBitmap& bitmap) {
    if (name == "TCOLORBUTTON_DROPDOWN") {
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        bitmap.SetSize(8, 8);
        bitmap.Canvas().Brush().SetColor(clSilver);
        bitmap.Canvas().FillRect(Rect(0, 0, 8, 8));
        // Row 0 covers x 0 to 7 at y 3, and row 3 covers x 3 to 4 at y 6, which forms a triangle
        // pointing down.
        for (int row = 0; row < 4; ++row)   // rows 3 to 6: 8, 6, 4 and 2 pixels
            for (int x = row; x < 8 - row; ++x) bitmap.Canvas().SetPixels(x, 3 + row, clBlack);
        return;
    }
    // The lower five rows of each glyph stay free for the colour bar.
    if (name == "TCOLORBUTTON_TEXT")
        DrawTwoGlyphs(bitmap, [](TCanvas& c, int dx, int dy, TColor k) {   // a capital A
            // Every glyph stroke ends by row 10, so rows 11 to 15 stay free for the colour bar
            // that TSubColorButton::Paint draws.
            Line(c, dx + 3, dy + 10, dx + 7, dy + 0, k);
            Line(c, dx + 8, dy + 0, dx + 12, dy + 10, k);
            Line(c, dx + 5, dy + 6, dx + 10, dy + 6, k);
        });
    else if (name == "TCOLOTBUTTON_BACKGROUD")
        DrawTwoGlyphs(bitmap, [](TCanvas& c, int dx, int dy, TColor k) {   // a tilted bucket
            Line(c, dx + 2, dy + 5, dx + 7, dy + 0, k);
            Line(c, dx + 7, dy + 0, dx + 12, dy + 5, k);
            Line(c, dx + 12, dy + 5, dx + 7, dy + 10, k);
            Line(c, dx + 7, dy + 10, dx + 2, dy + 5, k);
            Line(c, dx + 13, dy + 6, dx + 13, dy + 9, k);
        });
    else if (name == "TCOLORBUTTON_LINES")
        DrawTwoGlyphs(bitmap, [](TCanvas& c, int dx, int dy, TColor k) {   // a pencil
            Line(c, dx + 3, dy + 10, dx + 12, dy + 1, k);
            Line(c, dx + 4, dy + 10, dx + 13, dy + 1, k);
            Line(c, dx + 2, dy + 10, dx + 3, dy + 10, k);
        });
    else
        bitmap.SetSize(0, 0);
}

// ---------------------------------------------------------------------------------------------

void TSubColorButton::Paint() {
    // The framework face is drawn first. r is then the visible area: trimmed at the right and
    // bottom, or shifted by one when a raised button is pressed, and p moves the colour with the
    // pressed face.
    TSpeedButton::Paint();
    TCanvas& canvas = Canvas();
    bool pressed = State() == TButtonState::bsDown || State() == TButtonState::bsExclusive;
    TRect r = Rect(0, 0, Width(), Height());
    if (Flat() || !pressed) {
        r.Right -= 1;
        r.Bottom -= 1;
    } else {
        r.Left += 1;
        r.Top += 1;
    }
    int p = pressed ? 1 : 0;
    bool disabled = !Enabled();
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    if (!Glyph().Empty()) {
        // For a 23 x 22 face at rest, x is 12 - 8 = 4 and y is 11 + 4 = 15, so the bar covers
        // 4..20 by 15..19, under the glyph's strokes.
        int x = p + (Width() + 1) / 2 - 8, y = p + (Height() + 1) / 2 + 4;
        TColor bar = disabled ? clInactiveCaption : color_;
        canvas.Pen().SetColor(bar);
        canvas.Brush().SetColor(bar);
        canvas.Rectangle(x, y, x + 16, y + 4);
    } else if (!Caption().empty()) {
        // This branch is the captioned automatic entry. With the preset 144 x 22 entry, flat, r is
        // 0,0,143,21, so d and k are both 3: the frame runs from 3,3 to 140,18 and the square from
        // 7,6 to 18,17.
        int d = r.Height() / 7, k = r.Height() / 6;
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Pen().SetColor(disabled ? clInactiveCaption : clGray);
        canvas.Polygon({Point(r.Left + d, r.Top + d), Point(r.Right - d, r.Top + d), Point(r.Right - d, r.Bottom - d),
                        Point(r.Left + d, r.Bottom - d)});
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(disabled ? clBtnFace : color_);
        canvas.Pen().SetColor(disabled ? clInactiveCaption : clGray);
        canvas.Rectangle(r.Left + k + 4, r.Top + k + 3, r.Bottom - k, r.Bottom - k - 1);
    } else {
        // This branch is a swatch. An 18-pixel flat swatch gives r 0,0,17,17 and e 3, so its
        // colour fills 3,3 to 15,15; the +1 makes up for Rectangle leaving out its right and
        // bottom edge.
        int e = r.Height() / 6 + 1;
        canvas.Brush().SetColor(disabled ? clBtnFace : color_);
        canvas.Pen().SetColor(disabled ? clInactiveCaption : clGray);
        canvas.Rectangle(r.Left + e, r.Top + e, r.Right - e + 1, r.Bottom - e + 1);
    }
    // The face of a colour button that has the focus shows it.
    auto* owner = dynamic_cast<TColorButton*>(Parent());
    if (owner && this == &owner->Face() && owner->Focused()) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.DrawFocusRect(Rect(2, 2, Width() - 2, Height() - 2));
    }
}

TColorPaletteWindow::TColorPaletteWindow(TColorButton& button) : TForm(&button), button_(button) {}

void TColorPaletteWindow::PaintWindow(TCanvas& canvas) {
    TForm::PaintWindow(canvas);
    // The drag bar is painted only while the palette is docked and LayoutPalette gave it a
    // non-empty rectangle; dragBarHot_, set by PaletteMessage, chooses its colour.
    if (button_.tornOff_ || button_.dragBar_.Width() <= 0) return;
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(button_.dragBarHot_ ? clActiveCaption : clInactiveCaption);
    canvas.FillRect(button_.dragBar_);
}

// ---------------------------------------------------------------------------------------------

TColorButton::TColorButton(TComponent* owner) : TCustomPanel(owner) {
    // One handler serves the automatic entry, every swatch and the dialog entry; it tells them
    // apart by their Tag and type.
    auto entryClick = [this](TObject* sender) { EntryClick(sender); };
    face_ = new TSubColorButton(this);
    face_->SetParent(this);
    // The glyph bitmaps hold two 16 x 16 pictures side by side: normal and disabled.
    face_->SetNumGlyphs(2);
    face_->SetColor(clDefault);
    arrow_ = new TSpeedButton(this);
    arrow_->SetParent(this);
    // A group of its own with AllowAllUp lets the arrow stay down while the palette is open and
    // lets HidePalette release it.
    arrow_->SetGroupIndex(2);
    arrow_->SetAllowAllUp(true);
    LoadColorButtonBitmap("TCOLORBUTTON_DROPDOWN", arrow_->Glyph());
    // The palette opens on mouse down rather than on click, so it shows while the button is still
    // held.
    arrow_->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == TMouseButton::mbLeft) OpenPalette();
    };

    palette_ = new TColorPaletteWindow(*this);
    palette_->SetBorderStyle(TFormBorderStyle::bsNone);
    palette_->SetFormStyle(TFormStyle::fsStayOnTop);
    palette_->SetCaption(u"Text Color Window");
    automatic_ = new TSubColorButton(palette_);
    automatic_->SetParent(palette_);
    automatic_->SetGroupIndex(1);
    automatic_->SetAllowAllUp(true);
    // Tags are 41 for the automatic entry, 42 for the dialog entry and 0 to 39 for the swatches;
    // these differ from the indices PaletteEntry uses.
    automatic_->SetTag(kAutomaticTag);
    automatic_->SetColor(clDefault);
    automatic_->SetCaption(u"Automatic");
    // It starts pressed because selectedColor_ starts as clDefault, the automatic entry's colour.
    automatic_->SetDown(true);
    automatic_->OnClick = entryClick;
    for (int i = 0; i < 40; ++i) {
        auto* swatch = new TSubColorButton(palette_);
        swatch->SetParent(palette_);
        swatch->SetGroupIndex(1);
        swatch->SetAllowAllUp(true);
        swatch->SetTag(i);
        swatch->SetColor(ColorButtonSwatches[size_t(i)]);
        swatch->OnClick = entryClick;
        swatches_[size_t(i)] = swatch;
    }
    // The dialog entry is a plain speed button outside group 1, so it never stays pressed.
    otherColor_ = new TSpeedButton(palette_);
    otherColor_->SetParent(palette_);
    otherColor_->SetTag(kOtherColorTag);
    otherColor_->SetCaption(u"Other Colors...");
    otherColor_->OnClick = entryClick;

    dialog_ = new TColorDialog(this);
    dialog_->SetOptions(cdFullOpen | cdSolidColor | cdAnyColor);
    // The action sits in a list of its own, so that the application's idle update reaches it.
    actionList_ = new TActionList(this);
    action_ = new TAction(this);
    action_->SetActionList(actionList_);
    // The action stays enabled without an execute handler, so the button is not greyed out by the
    // action.
    action_->SetDisableIfNoHandler(false);
    action_->OnUpdate = [this](TObject*) { if (OnUpdate) OnUpdate(this); };
    SetAction(action_);

    // Messages of the palette, the face and the arrow pass through the button first.
    paletteProc_ = palette_->WindowProc;
    palette_->WindowProc = [this](TMessage& message) { PaletteMessage(message); };
    faceProc_ = face_->WindowProc;
    face_->WindowProc = [this](TMessage& message) { FaceMessage(message); };
    arrowProc_ = arrow_->WindowProc;
    arrow_->WindowProc = [this](TMessage& message) { ArrowMessage(message); };

    // Flat parts at rest show the face of the button or of the palette under them.
    for (TControl* part : std::initializer_list<TControl*>{face_, arrow_, automatic_, otherColor_}) part->SetParentColor(true);
    for (TSubColorButton* swatch : swatches_) swatch->SetParentColor(true);
    SetBevelOuter(TPanelBevel::bvNone);
    // The panel takes no child controls at design time and shows no caption; being opaque, it is
    // painted over fully.
    SetControlStyle((ControlStyle() & ~(csAcceptsControls | csSetCaption)) | csOpaque);
    // 35 x 22 is exactly the smallest size AdjustSize allows: 12 for the arrow plus 23 for the
    // face, and a height of 22.
    SetBounds(Left(), Top(), 35, 22);
    SetGlyphType(TGlyphType::gtText);
    // wordStyle_ is still false here, so this runs the full preset: flat parts, preset layout, a
    // 12-pixel arrow and a first LayoutPalette.
    SetWordStyle(true);
}

TColorButton::~TColorButton() {
    if (palette_->Visible()) palette_->Hide();
    // The action is detached from the control before it is deleted.
    SetAction(nullptr);
    delete action_;
    action_ = nullptr;
    // The parts are freed after this body as owned components; restoring their procedures stops
    // them from calling lambdas bound to this button during that.
    palette_->WindowProc = paletteProc_;
    face_->WindowProc = faceProc_;
    arrow_->WindowProc = arrowProc_;
}

void TColorButton::SetLayoutValue(TLayoutIndex index, int value) {
    int& slot = layout_[size_t(index)];
    if (value == slot) return;
    // The comparison uses the raw value, but the stored value is raised to the minimum:
    // SetColorSize(10) stores 18. Any change clears wordStyle_, so a later SetWordStyle(true)
    // applies the preset again.
    slot = std::max(value, kLayoutMinimum[size_t(index)]);
    wordStyle_ = false;
    if (palette_->Visible()) LayoutPalette(!tornOff_);
}

void TColorButton::SetWordStyle(bool value) {
    if (value == wordStyle_) return;
    wordStyle_ = value;
    // Turning the style off keeps the current flags and layout.
    if (!value) return;
    SetFlat(true);
    SetDropDownFlat(true);
    layout_ = {2, 4, 7, 7, 3, 0, 4, 4, 18, 22};
    dropDownWidth_ = 12;
    dropDownMove_ = true;
    LayoutPalette(!tornOff_);
}

void TColorButton::SetFlat(bool value) {
    if (value == flat_) return;
    flat_ = value;
    face_->SetFlat(value);
    arrow_->SetFlat(value);
}

void TColorButton::SetDropDownFlat(bool value) {
    if (value == dropDownFlat_) return;
    dropDownFlat_ = value;
    automatic_->SetFlat(value);
    for (TSubColorButton* swatch : swatches_) swatch->SetFlat(value);
    otherColor_->SetFlat(value);
}

void TColorButton::SetDropDownWidth(int value) {
    dropDownWidth_ = value;
    AdjustSize();
}

void TColorButton::SetDropDownMove(bool value) {
    dropDownMove_ = value;
    if (tornOff_) HidePalette();
}

void TColorButton::SetGlyphType(TGlyphType value) {
    glyphType_ = value;
    switch (value) {
    case TGlyphType::gtBackGround: LoadColorButtonBitmap("TCOLOTBUTTON_BACKGROUD", face_->Glyph()); break;
    case TGlyphType::gtText: LoadColorButtonBitmap("TCOLORBUTTON_TEXT", face_->Glyph()); break;
    case TGlyphType::gtLines: LoadColorButtonBitmap("TCOLORBUTTON_LINES", face_->Glyph()); break;
    case TGlyphType::gtNone: face_->Glyph().SetSize(0, 0); break;
    }
    face_->Invalidate();
}

void TColorButton::SetEnabled(bool value) {
    TCustomPanel::SetEnabled(value);
    EnableParts();
}

void TColorButton::ParentEnabledChanged() {
    TCustomPanel::ParentEnabledChanged();
    EnableParts();
}

void TColorButton::EnableParts() {
    const bool value = EnabledWithParents();
    face_->SetEnabled(value);
    arrow_->SetEnabled(value);
    automatic_->SetEnabled(value);
    for (TSubColorButton* swatch : swatches_) swatch->SetEnabled(value);
    otherColor_->SetEnabled(value);
}

void TColorButton::AdjustSize() {
    // SetBounds below triggers Resize, which calls back here; the flag stops that nested call.
    if (adjusting_) return;
    adjusting_ = true;
    if (dropDownWidth_ < 12) dropDownWidth_ = 12;
    int width = Width(), height = Height();
    // Example: width 30 with a 12-pixel arrow leaves 18 < 23 for the face, so the width becomes
    // 35, with the face at 0..23 and the arrow at 23..35.
    if (width - dropDownWidth_ < 23) width = dropDownWidth_ + 23;
    if (height < 22) height = 22;
    if (width != Width() || height != Height()) SetBounds(Left(), Top(), width, height);
    face_->SetBounds(0, 0, Width() - dropDownWidth_, Height());
    arrow_->SetBounds(face_->Width(), 0, dropDownWidth_, Height());
    adjusting_ = false;
}

void TColorButton::Resize() {
    TCustomPanel::Resize();
    if (face_) AdjustSize();
}

void TColorButton::CreateWnd() {
    TCustomPanel::CreateWnd();
    AdjustSize();
}

void TColorButton::FontChanged() {
    TCustomPanel::FontChanged();
    if (palette_) palette_->Font().Assign(Font());
}

void TColorButton::SetSelectedColor(TColor value) {
    // Setting the same colour again raises no OnColorSelected.
    if (value == selectedColor_) return;
    face_->SetColor(value);
    selectedColor_ = value;
    if (value == automatic_->Color()) {
        automatic_->SetDown(true);
    } else {
        automatic_->SetDown(false);
        // Swatches before the first match are released and the match is pressed. When nothing
        // matches, such as a dialog colour, no swatch and not the automatic entry is pressed.
        for (TSubColorButton* swatch : swatches_) {
            if (swatch->Color() == value) {
                swatch->SetDown(true);
                break;
            }
            swatch->SetDown(false);
        }
    }
    if (OnColorSelected) OnColorSelected(this, selectedColor_);
}

void TColorButton::LayoutPalette(bool showDragBar) {
    // Without a drag bar, d takes away its height but not DragBarSpace. With the preset layout the
    // client area is 158 x 158, or 158 x 151 without the bar.
    const int d = showDragBar ? 0 : -DragBarHeight();
    const int clientWidth = 2 * HoriMargin() + 8 * ColorSize() + 7 * ColorSpace();
    const int clientHeight = TopMargin() + BottomMargin() + DragBarHeight() + DragBarSpace() + ColorSpaceTop() +
                             ColorSpaceBottom() + 5 * ColorSize() + 4 * ColorSpace() + 2 * ButtonHeight() + d;
    palette_->SetClientSize(clientWidth, clientHeight);
    if (showDragBar) {
        int inset = (HoriMargin() + 1) / 2;
        // The bar is inset by half the side margin, rounded up: with the preset this is Rect(4, 2,
        // 154, 9).
        dragBar_ = Rect(inset, TopMargin(), clientWidth - inset, TopMargin() + DragBarHeight());
    } else {
        dragBar_ = Rect(0, 0, 0, 0);
    }
    const int entryLeft = HoriMargin(), entryWidth = clientWidth - 2 * HoriMargin();
    const int autoTop = TopMargin() + DragBarHeight() + DragBarSpace() + d;
    automatic_->SetBounds(entryLeft, autoTop, entryWidth, ButtonHeight());
    for (int i = 0; i < 40; ++i)
        swatches_[size_t(i)]->SetBounds(entryLeft + (i % 8) * (ColorSize() + ColorSpace()),
                                        autoTop + ButtonHeight() + ColorSpaceTop() + (i / 8) * (ColorSpace() + ColorSize()),
                                        ColorSize(), ColorSize());
    // With the preset, swatch 39's top is 12 + 22 + 4 + 4 * 18 = 110, so this entry spans
    // 132..154, and the bottom margin brings the total to 158.
    otherColor_->SetBounds(entryLeft, swatches_[39]->Top() + ColorSize() + ColorSpaceBottom(), entryWidth, ButtonHeight());
    palette_->Invalidate();
}

void TColorButton::SetTornOff(bool value) {
    if (value) {
        palette_->SetBorderStyle(TFormBorderStyle::bsToolWindow);
        // The caption height is added or removed only on a real change, so repeated calls do not
        // grow or shrink the palette again.
        if (!tornOff_) palette_->SetHeight(palette_->Height() + GetSystemMetrics(SM_CYCAPTION));
    } else {
        palette_->SetBorderStyle(TFormBorderStyle::bsNone);
        if (tornOff_) palette_->SetHeight(palette_->Height() - GetSystemMetrics(SM_CYCAPTION));
    }
    tornOff_ = value;
}

void TColorButton::OpenPalette() {
    // The keyboard highlight is cleared and the palette is docked before laying out; it shows a
    // drag bar only if DropDownMove is set.
    ShowPaletteEntry(-1);
    SetTornOff(false);
    LayoutPalette(dropDownMove_);
    TPoint corner = face_->ClientToScreen(Point(0, 0));
    int left = corner.X, top = corner.Y + Height();
    // If the palette would pass the screen's right edge, it is moved left; a 164-wide palette at x
    // 950 on a 1024 screen goes to 860.
    if (left + palette_->Width() > Screen().Width()) left = Screen().Width() - palette_->Width();
    // If it does not fit below the face, it opens above it instead.
    if (top + palette_->Height() > Screen().Height()) top = corner.Y - palette_->Height();
    palette_->SetBounds(left, top, palette_->Width(), palette_->Height());
    palette_->Show();
    arrow_->SetDown(true);
}

void TColorButton::HidePalette() {
    ShowPaletteEntry(-1);
    if (palette_->Visible()) palette_->Hide();
    // Every road that hides the palette releases the arrow and clears the hot look.
    arrow_->SetDown(false);
    // WParam -1 marks the leave as forwarded, so FaceMessage and ArrowMessage do not send it on to
    // each other again.
    TMessage leave{CM_MOUSELEAVE, uintptr_t(-1), -1, 0};
    arrow_->WindowProc(leave);
    face_->WindowProc(leave);
}

void TColorButton::EntryClick(TObject* sender) {
    if (CanFocus()) SetFocus();
    // A torn-off palette stays open after a choice; a docked one closes.
    if (!tornOff_) HidePalette();
    auto* entry = dynamic_cast<TSpeedButton*>(sender);
    if (!entry) return;
    if (entry->Tag() == kOtherColorTag) {
        dialog_->SetColor(selectedColor_);
        // The dialog starts from the current colour; cancelling it keeps the selection unchanged.
        if (dialog_->Execute()) SetSelectedColor(dialog_->Color());
        return;
    }
    // This makes the chosen entry show pressed, whatever state the click left it in.
    entry->SetDown(true);
    if (auto* coloured = dynamic_cast<TSubColorButton*>(entry)) SetSelectedColor(coloured->Color());
}

TSpeedButton* TColorButton::PaletteEntry(int index) const {
    if (index == 0) return automatic_;
    if (index >= 1 && index <= 40) return swatches_[size_t(index - 1)];
    // Any other index, including 41 and indices out of range, gives the dialog entry.
    return otherColor_;
}

void TColorButton::MovePaletteEntry(uint16_t key) {
    constexpr int kEntries = 42, kOther = 41;
    int at = keyEntry_;
    // For the first arrow key, the start is the pressed swatch, or the automatic entry (0) when
    // none is pressed, and the key moves on from there at once.
    if (at < 0) {
        at = 0;
        for (int i = 1; i <= 40; ++i)
            if (swatches_[size_t(i - 1)]->Down()) at = i;
        keyColumn_ = at > 0 ? (at - 1) % 8 : keyColumn_;
    }
    switch (key) {
    case VK_LEFT: at = (at + kEntries - 1) % kEntries; break;
    case VK_RIGHT: at = (at + 1) % kEntries; break;
    // Index 33 is the first swatch of the bottom row. Example: from 3 (column 2), Up goes to 0 and
    // Down then returns to 1 + 2 = 3; from 35, Down goes to 41 and Up returns to 35.
    case VK_UP: at = at == 0 ? kOther : at == kOther ? 33 + keyColumn_ : at <= 8 ? 0 : at - 8; break;
    case VK_DOWN: at = at == kOther ? 0 : at == 0 ? 1 + keyColumn_ : at >= 33 ? kOther : at + 8; break;
    default: break;
    }
    if (at >= 1 && at <= 40) keyColumn_ = (at - 1) % 8;
    ShowPaletteEntry(at);
}

void TColorButton::ShowPaletteEntry(int index) {
    if (index == keyEntry_) return;
    // The highlight is faked with mouse enter and leave messages, so an entry reached by the keys
    // looks like one under the mouse.
    if (keyEntry_ >= 0) PaletteEntry(keyEntry_)->Perform(CM_MOUSELEAVE);
    keyEntry_ = index;
    if (keyEntry_ >= 0) PaletteEntry(keyEntry_)->Perform(CM_MOUSEENTER);
}

void TColorButton::PaletteMessage(TMessage& message) {
    // docked is taken before the default handling, because the tear-off below changes tornOff_.
    bool docked = !tornOff_;
    if (docked) {
        if (message.Msg == WM_MOUSEMOVE) {
            TPoint at = Point(LoWordSigned(message.LParam), HiWordSigned(message.LParam));
            // The 2-pixel margin lets a move just off the bar still reach the palette and
            // recompute hot, so the bar cools when left by a small step.
            TRect grown = Rect(dragBar_.Left - 2, dragBar_.Top - 2, dragBar_.Right + 2, dragBar_.Bottom + 2);
            bool inside = at.X >= grown.Left && at.X < grown.Right && at.Y >= grown.Top && at.Y < grown.Bottom;
            if (!inside) {
                if (dragBarHot_) {
                    dragBarHot_ = false;
                    palette_->Invalidate();
                }
                return;   // the palette does not see moves away from the drag bar
            }
            bool hot = at.X >= dragBar_.Left && at.X < dragBar_.Right && at.Y >= dragBar_.Top && at.Y < dragBar_.Bottom;
            if (hot != dragBarHot_) {
                dragBarHot_ = hot;
                palette_->Invalidate();
            }
        } else if (message.Msg == CM_MOUSELEAVE) {
            dragBarHot_ = false;
            palette_->Invalidate();
        }
    }
    if (message.Msg == WM_KEYDOWN && palette_->Visible() && !(TShiftState(message.LParam >> 24) & (ssAlt | ssCtrl))) {
        // The keys choose as the mouse does: the arrows move over the entries, Enter and Space
        // click the one reached; Escape (and Enter or Space before an arrow) closes a docked
        // palette and gives the focus back to the button.
        const uint16_t key = uint16_t(message.WParam);
        if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
            MovePaletteEntry(key);
            message.Result = 1;
            return;
        }
        const bool choose = key == VK_RETURN || key == VK_SPACE;
        // Clicking the reached entry runs EntryClick, which also hides a docked palette.
        if (choose && keyEntry_ >= 0) {
            PaletteEntry(keyEntry_)->Click();
            message.Result = 1;
            return;
        }
        if ((choose || key == VK_ESCAPE) && docked) {
            HidePalette();
            if (CanFocus()) SetFocus();
            message.Result = 1;
            return;
        }
    }
    // The default handling runs here; the cases below react to its outcome.
    paletteProc_(message);
    switch (message.Msg) {
    case WM_KILLFOCUS:
        if (docked) HidePalette();
        break;
    case WM_ACTIVATE:
        // Here a window that loses the focus to another window is deactivated.
        if (docked && message.WParam == 0 && palette_->Visible()) HidePalette();
        break;
    case WM_NCHITTEST:
        // Returning HTCAPTION over the drag bar lets Windows drag the borderless palette by it,
        // which leads to the SC_MOVE below.
        if (docked && message.Result == HTCLIENT) {
            TPoint at = palette_->ScreenToClient(Point(LoWordSigned(message.LParam), HiWordSigned(message.LParam)));
            if (at.X >= dragBar_.Left && at.X < dragBar_.Right && at.Y >= dragBar_.Top && at.Y < dragBar_.Bottom) {
                message.Result = HTCAPTION;
                palette_->Invalidate();
            }
        }
        break;
    case WM_SYSCOMMAND:
        // Only moving the window by its drag bar tears the palette off.
        if (docked && (message.WParam & 0xFFF0) == SC_MOVE) {
            SetTornOff(true);
            palette_->Invalidate();
            LayoutPalette(false);
            arrow_->SetDown(false);
            // WParam 0 is not the forwarded marker, so ArrowMessage with the arrow up passes the
            // leave on to the face as well.
            TMessage leave{CM_MOUSELEAVE, 0, 0, 0};
            arrow_->WindowProc(leave);
        }
        break;
    case CM_SHOWINGCHANGED:
        // However the palette was hidden, the arrow comes up and both halves lose their hot look.
        if (!palette_->Visible()) {
            arrow_->SetDown(false);
            TMessage leave{CM_MOUSELEAVE, uintptr_t(-1), -1, 0};
            arrow_->WindowProc(leave);
            face_->WindowProc(leave);
        }
        break;
    default: break;
    }
}

void TColorButton::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomPanel::KeyDown(key, shift);
    // Space and Enter press the button as a click on its arrow does.
    if ((key == VK_SPACE || key == VK_RETURN) && !(shift & (ssAlt | ssCtrl)) && arrow_->Enabled()) {
        // Setting key to 0 consumes it. The key only opens the palette; closing is left to the
        // palette's own keys.
        key = 0;
        if (!palette_->Visible()) OpenPalette();
    }
}

void TColorButton::DoEnter() {
    TCustomPanel::DoEnter();
    // The face repaints because its Paint draws the focus rectangle only while the button has
    // focus.
    face_->Invalidate();
}

void TColorButton::DoExit() {
    TCustomPanel::DoExit();
    face_->Invalidate();
}

void TColorButton::FaceMessage(TMessage& message) {
    faceProc_(message);
    // WParam -1 marks messages the button sent itself. Without this check, face and arrow would
    // keep forwarding the same message back and forth.
    bool forwarded = message.WParam == uintptr_t(-1);
    if (message.Msg == CM_MOUSEENTER && !forwarded) {
        TMessage enter{CM_MOUSEENTER, uintptr_t(-1), -1, 0};
        arrow_->WindowProc(enter);
    } else if (message.Msg == CM_MOUSELEAVE && !forwarded) {
        // While a docked palette is open, the face sends itself an enter again so it stays lit,
        // and the arrow does the same through ArrowMessage.
        if (palette_->Visible() && !tornOff_) {
            TMessage enter{CM_MOUSEENTER, uintptr_t(-1), -1, 0};
            faceProc_(enter);
        }
        TMessage leave{CM_MOUSELEAVE, uintptr_t(-1), -1, 0};
        arrow_->WindowProc(leave);
    }
}

void TColorButton::ArrowMessage(TMessage& message) {
    arrowProc_(message);
    bool forwarded = message.WParam == uintptr_t(-1);
    if (message.Msg == CM_MOUSEENTER && !forwarded) {
        TMessage enter{CM_MOUSEENTER, uintptr_t(-1), -1, 0};
        face_->WindowProc(enter);
    } else if (message.Msg == CM_MOUSELEAVE) {
        // A pressed arrow re-enters itself even on a forwarded leave, so it looks hot for as long
        // as the palette is open.
        if (arrow_->Down()) {
            TMessage enter{CM_MOUSEENTER, uintptr_t(-1), -1, 0};
            arrowProc_(enter);
        } else if (!forwarded) {
            TMessage leave{CM_MOUSELEAVE, uintptr_t(-1), -1, 0};
            face_->WindowProc(leave);
        }
    }
}
