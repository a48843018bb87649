// The colour picker button: palette geometry, layout setters, selection rules, the palette's
// states and the painted swatches.
#include <gtest/gtest.h>

#include "controls/ColorButtons.h"

namespace {

struct Picker {
    TForm form;
    TColorButton* button;
    std::vector<TColor> events;
    Picker() : button(new TColorButton(&form)) {
        button->SetParent(&form);
        button->OnColorSelected = [this](TObject* sender, TColor colour) {
            EXPECT_EQ(sender, button);
            events.push_back(colour);
        };
    }
    ~Picker() { button->HidePalette(); }
    int DownEntries() {
        int down = button->AutomaticEntry().Down() ? 1 : 0;
        for (int i = 0; i < 40; ++i) down += button->Swatch(i).Down() ? 1 : 0;
        return down;
    }
};

// Answers the colour dialog with a fixed colour, or cancels it.
class ColourAnswer : public IDialogProvider {
public:
    explicit ColourAnswer(TColor answer) : answer_(answer) {}
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>&, int&) override { return false; }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor& color, std::vector<TColor>&, bool) override {
        if (answer_ == clNone) return false;
        color = answer_;
        return true;
    }
    int MessageBox(const WideString&, const WideString&, uint32_t) override { return IDCANCEL; }

private:
    TColor answer_;
};

}  // namespace

TEST(ColorButton, PaletteGeometryWithAndWithoutDragBar) {
    Picker p;
    TColorButton& b = *p.button;
    b.LayoutPalette(true);
    EXPECT_EQ(b.Palette().ClientWidth(), 158);
    EXPECT_EQ(b.Palette().ClientHeight(), 158);
    EXPECT_EQ(b.DragBarRect(), Rect(4, 2, 154, 9));
    EXPECT_EQ(b.AutomaticEntry().BoundsRect(), Bounds(7, 12, 144, 22));
    EXPECT_EQ(b.Swatch(0).BoundsRect(), Bounds(7, 38, 18, 18));
    EXPECT_EQ(b.Swatch(9).BoundsRect(), Bounds(25, 56, 18, 18));
    EXPECT_EQ(b.Swatch(39).BoundsRect(), Bounds(133, 110, 18, 18));
    EXPECT_EQ(b.OtherColorEntry().BoundsRect(), Bounds(7, 132, 144, 22));

    b.LayoutPalette(false);
    EXPECT_EQ(b.Palette().ClientHeight(), 151);
    EXPECT_EQ(b.DragBarRect(), Rect(0, 0, 0, 0));
    EXPECT_EQ(b.AutomaticEntry().Top(), 5);

    // Gaps between swatches move them in both directions.
    b.SetColorSpace(2);
    b.LayoutPalette(true);
    EXPECT_EQ(b.Palette().ClientWidth(), 2 * 7 + 8 * 18 + 7 * 2);
    EXPECT_EQ(b.Swatch(9).BoundsRect(), Bounds(27, 58, 18, 18));
}

TEST(ColorButton, LayoutValuesHaveMinimumsAndWordStyleRestoresThem) {
    Picker p;
    TColorButton& b = *p.button;
    EXPECT_TRUE(b.WordStyle());
    b.SetTopMargin(1);
    EXPECT_EQ(b.TopMargin(), 2);
    EXPECT_FALSE(b.WordStyle());
    const int low[TColorButton::liCount] = {0, 0, 0, 0, 0, -5, 0, 0, 0, 0};
    for (int i = 0; i < TColorButton::liCount; ++i) {
        b.SetLayoutValue(TColorButton::TLayoutIndex(i), low[i]);
        EXPECT_EQ(b.LayoutValue(TColorButton::TLayoutIndex(i)), TColorButton::kLayoutMinimum[size_t(i)]) << i;
    }
    b.SetColorSize(30);
    b.SetButtonHeight(40);
    b.SetDropDownWidth(20);
    b.SetWordStyle(true);
    EXPECT_EQ(b.ColorSize(), 18);
    EXPECT_EQ(b.ButtonHeight(), 22);
    EXPECT_EQ(b.ColorSpace(), 0);
    EXPECT_EQ(b.DropDownWidth(), 12);
}

TEST(ColorButton, SelectionPressesOneEntryAndReportsEachChange) {
    Picker p;
    TColorButton& b = *p.button;
    EXPECT_EQ(b.SelectedColor(), clDefault);
    EXPECT_TRUE(b.AutomaticEntry().Down());

    b.SetSelectedColor(0x0066FF);   // row 1, column 1
    EXPECT_TRUE(b.Swatch(9).Down());
    EXPECT_EQ(p.DownEntries(), 1);
    EXPECT_EQ(b.Face().Color(), TColor(0x0066FF));

    b.SetSelectedColor(0x0066FF);   // the same colour: no event
    b.SetSelectedColor(0x123456);   // outside the table: nothing pressed, still an event
    EXPECT_EQ(p.DownEntries(), 0);

    b.Swatch(39).Click();
    EXPECT_EQ(b.SelectedColor(), TColor(0xFFFFFF));
    b.AutomaticEntry().Click();
    EXPECT_EQ(b.SelectedColor(), clDefault);
    EXPECT_EQ(p.DownEntries(), 1);
    EXPECT_TRUE(b.AutomaticEntry().Down());
    EXPECT_EQ(p.events, (std::vector<TColor>{0x0066FF, 0x123456, 0xFFFFFF, clDefault}));

    // The dialog entry: a confirmed colour is taken, a cancelled dialog changes nothing.
    SetDialogProvider(std::make_unique<ColourAnswer>(0x0A0B0C));
    b.OtherColorEntry().Click();
    EXPECT_EQ(b.SelectedColor(), TColor(0x0A0B0C));
    SetDialogProvider(std::make_unique<ColourAnswer>(clNone));
    b.OtherColorEntry().Click();
    EXPECT_EQ(b.SelectedColor(), TColor(0x0A0B0C));
    SetDialogProvider(nullptr);
}

TEST(ColorButton, SizeAdjustment) {
    Picker p;
    TColorButton& b = *p.button;
    EXPECT_EQ(b.Width(), 35);
    EXPECT_EQ(b.Height(), 22);
    b.SetBounds(0, 0, 30, 10);
    EXPECT_EQ(b.Width(), 35);
    EXPECT_EQ(b.Height(), 22);
    b.SetDropDownWidth(5);
    EXPECT_EQ(b.DropDownWidth(), 12);
    b.SetBounds(0, 0, 60, 30);
    EXPECT_EQ(b.Face().BoundsRect(), Bounds(0, 0, 48, 30));
    EXPECT_EQ(b.Arrow().BoundsRect(), Bounds(48, 0, 12, 30));
}

TEST(ColorButton, PaletteStatesDockedTornOffAndClosed) {
    Picker p;
    TColorButton& b = *p.button;
    p.form.SetBounds(Screen().Width() - 40, Screen().Height() - 30, 40, 30);
    b.SetBounds(0, 0, 35, 22);
    b.OpenPalette();
    ASSERT_TRUE(b.Palette().Visible());
    TPoint face = b.Face().ClientToScreen(Point(0, 0));
    EXPECT_EQ(b.Palette().Left(), Screen().Width() - b.Palette().Width());
    EXPECT_EQ(b.Palette().Top(), face.Y - b.Palette().Height());
    EXPECT_TRUE(b.Arrow().Down());

    // A docked palette closes after a pick.
    b.Swatch(3).Click();
    EXPECT_FALSE(b.Palette().Visible());
    EXPECT_FALSE(b.Arrow().Down());

    // A click elsewhere closes a docked palette.
    b.OpenPalette();
    b.Palette().Perform(WM_ACTIVATE, 0);
    EXPECT_FALSE(b.Palette().Visible());

    // A system command other than moving leaves it docked; moving tears it off.
    b.OpenPalette();
    b.Palette().Perform(WM_SYSCOMMAND, 0xF060, 0);
    EXPECT_FALSE(b.TornOff());
    int dockedHeight = b.Palette().Height();
    b.Palette().Perform(WM_SYSCOMMAND, SC_MOVE | 2, 0);
    EXPECT_TRUE(b.TornOff());
    EXPECT_EQ(b.Palette().ClientHeight(), 151);
    EXPECT_EQ(b.Palette().BorderStyle(), TFormBorderStyle::bsToolWindow);
    EXPECT_NE(b.Palette().Height(), dockedHeight);
    b.Swatch(5).Click();
    b.Palette().Perform(WM_ACTIVATE, 0);
    EXPECT_TRUE(b.Palette().Visible());
    EXPECT_EQ(b.SelectedColor(), ColorButtonSwatches[5]);

    // DropDownMove closes a torn-off palette; without it the palette has no drag bar.
    b.SetDropDownMove(false);
    EXPECT_FALSE(b.Palette().Visible());
    b.OpenPalette();
    EXPECT_FALSE(b.TornOff());
    EXPECT_EQ(b.Palette().ClientHeight(), 158 - 7);
    EXPECT_EQ(b.DragBarRect(), Rect(0, 0, 0, 0));
}

TEST(ColorButton, SwatchesAndFacePaintTheirColours) {
    Picker p;
    TColorButton& b = *p.button;
    b.LayoutPalette(true);
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(18, 18);
    b.Swatch(16).PaintTo(out.Canvas(), 0, 0);   // pure red
    // Flat 18 x 18: R = (0, 0, 17, 17), e = 17 div 6 + 1 = 3: the rectangle (3, 3, 15, 15) with
    // a grey frame, red inside.
    EXPECT_EQ(out.Canvas().Pixels(8, 8), TColor(0x0000FF));
    EXPECT_EQ(out.Canvas().Pixels(3, 8), clGray);
    EXPECT_EQ(out.Canvas().Pixels(14, 8), clGray);
    EXPECT_NE(out.Canvas().Pixels(15, 8), clGray);
    EXPECT_EQ(out.Canvas().Pixels(8, 14), clGray);

    b.SetSelectedColor(0x00FF00);
    TBitmap face;
    face.SetPixelFormat(TPixelFormat::pf24bit);
    face.SetSize(23, 22);
    b.Face().PaintTo(face.Canvas(), 0, 0);
    // The colour bar: x = (23 + 1) div 2 - 8 = 4, y = (22 + 1) div 2 + 4 = 15, 16 by 4.
    EXPECT_EQ(face.Canvas().Pixels(4, 15), TColor(0x00FF00));
    EXPECT_EQ(face.Canvas().Pixels(19, 18), TColor(0x00FF00));
    EXPECT_NE(face.Canvas().Pixels(20, 18), TColor(0x00FF00));
    b.SetEnabled(false);
    b.Face().PaintTo(face.Canvas(), 0, 0);
    EXPECT_EQ(face.Canvas().Pixels(10, 17), ColorToRGB(clInactiveCaption));
}

TEST(ColorButton, BothHalvesHotTogether) {
    Picker p;
    TColorButton& b = *p.button;
    b.Arrow().Perform(CM_MOUSEENTER);
    EXPECT_TRUE(b.Face().MouseInControl());
    EXPECT_TRUE(b.Arrow().MouseInControl());
    b.Arrow().Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(b.Face().MouseInControl());
    b.Face().Perform(CM_MOUSEENTER);
    EXPECT_TRUE(b.Arrow().MouseInControl());

    // While the palette is open under the button, both halves keep the hot look.
    b.OpenPalette();
    b.Face().Perform(CM_MOUSELEAVE);
    EXPECT_TRUE(b.Face().MouseInControl());
    EXPECT_TRUE(b.Arrow().MouseInControl());
    b.HidePalette();
    EXPECT_FALSE(b.Face().MouseInControl());
    EXPECT_FALSE(b.Arrow().MouseInControl());
}

TEST(ColorButton, IdleTimeActionUpdatesFireOnUpdate) {
    Picker p;
    int updates = 0;
    p.button->OnUpdate = [&](TObject* sender) {
        EXPECT_EQ(sender, p.button);
        ++updates;
    };
    Application().HandleMessage();
    EXPECT_GE(updates, 1);
    EXPECT_TRUE(p.button->Enabled());
}

// A colour button that has the focus shows it on its face, and Space and Enter press it: the
// palette opens, as a click on the arrow opens it; Escape closes it again.
TEST(ColorButton, FocusedButtonShowsTheFocusAndSpaceOrEnterOpensThePalette) {
    Picker p;
    TColorButton& b = *p.button;
    b.SetTabStop(true);
    p.form.SetBounds(100, 100, 200, 100);
    p.form.Show();
    const auto paintFace = [&](TBitmap& face) {
        face.SetPixelFormat(TPixelFormat::pf24bit);
        face.SetSize(b.Face().Width(), b.Face().Height());
        b.Face().PaintTo(face.Canvas(), 0, 0);
    };
    TBitmap plain, focused;
    paintFace(plain);
    p.form.SetActiveControl(&b);
    ASSERT_TRUE(b.Focused());
    paintFace(focused);
    // The focus rectangle runs 2 pixels inside the face's edges; nothing else changes.
    const TRect cue = Rect(2, 2, b.Face().Width() - 2, b.Face().Height() - 2);
    int changed = 0;
    for (int y = 0; y < plain.Height(); ++y)
        for (int x = 0; x < plain.Width(); ++x) {
            if (plain.Canvas().Pixels(x, y) == focused.Canvas().Pixels(x, y)) continue;
            ++changed;
            const bool onEdge = (x == cue.Left || x == cue.Right - 1 || y == cue.Top || y == cue.Bottom - 1) &&
                                x >= cue.Left && x < cue.Right && y >= cue.Top && y < cue.Bottom;
            EXPECT_TRUE(onEdge) << x << "," << y;
        }
    EXPECT_GT(changed, 20);

    for (uint16_t key : {VK_SPACE, VK_RETURN}) {
        b.Perform(WM_KEYDOWN, key);
        EXPECT_TRUE(b.Palette().Visible()) << key;
        EXPECT_TRUE(b.Arrow().Down()) << key;
        b.Palette().Perform(WM_KEYDOWN, VK_ESCAPE);
        EXPECT_FALSE(b.Palette().Visible()) << key;
        EXPECT_FALSE(b.Arrow().Down()) << key;
    }
    // With Alt or Ctrl the keys are not the button's.
    b.Perform(WM_KEYDOWN, VK_SPACE, intptr_t(ssCtrl) << 24);
    EXPECT_FALSE(b.Palette().Visible());
    p.form.Hide();
}

// In an open palette the arrow keys move over the entries, from the selected one, showing the
// one reached as the mouse would (left and right in reading order around the end, up and down by
// rows with the automatic and dialog entries above and below the swatches); Enter or Space chooses
// it as a click does.
TEST(ColorButton, ArrowsMoveOverThePaletteAndEnterChooses) {
    Picker p;
    TColorButton& b = *p.button;
    b.SetSelectedColor(0x0066FF);   // swatch 9: row 1, column 1
    b.OpenPalette();
    TSpeedButton* const automatic = &b.AutomaticEntry();
    TSpeedButton* const other = &b.OtherColorEntry();
    const struct {
        uint16_t key;
        TSpeedButton* reached;
    } steps[] = {{VK_RIGHT, &b.Swatch(10)}, {VK_DOWN, &b.Swatch(18)}, {VK_UP, &b.Swatch(10)}, {VK_UP, &b.Swatch(2)},
                 {VK_UP, automatic},       {VK_UP, other},           {VK_UP, &b.Swatch(34)}, {VK_DOWN, other},
                 {VK_DOWN, automatic},     {VK_LEFT, other},         {VK_LEFT, &b.Swatch(39)}, {VK_RIGHT, other},
                 {VK_RIGHT, automatic},    {VK_DOWN, &b.Swatch(7)}};   // the column last left
    for (const auto& step : steps) {
        b.Palette().Perform(WM_KEYDOWN, step.key);
        int hot = 0;
        for (TSpeedButton* entry : {automatic, other}) hot += entry->MouseInControl() ? 1 : 0;
        for (int i = 0; i < 40; ++i) hot += b.Swatch(i).MouseInControl() ? 1 : 0;
        EXPECT_EQ(hot, 1) << step.key;
        EXPECT_TRUE(step.reached->MouseInControl()) << step.key;
    }
    b.Palette().Perform(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(b.SelectedColor(), ColorButtonSwatches[7]);
    EXPECT_FALSE(b.Palette().Visible());
    EXPECT_FALSE(b.Swatch(7).MouseInControl());

    // Enter before an arrow closes the palette and keeps the colour, also one outside the table.
    for (TColor colour : {ColorButtonSwatches[7], TColor(0x123456)}) {
        b.SetSelectedColor(colour);
        b.OpenPalette();
        b.Palette().Perform(WM_KEYDOWN, VK_RETURN);
        EXPECT_FALSE(b.Palette().Visible());
        EXPECT_EQ(b.SelectedColor(), colour);
    }
    b.SetSelectedColor(ColorButtonSwatches[7]);
    p.events.pop_back();
    p.events.pop_back();

    // Opened again, the keys start from the new colour; Space on the dialog entry opens the dialog.
    SetDialogProvider(std::make_unique<ColourAnswer>(0x0A0B0C));
    b.OpenPalette();
    for (uint16_t key : {VK_UP, VK_UP, VK_SPACE}) b.Palette().Perform(WM_KEYDOWN, key);
    SetDialogProvider(nullptr);
    EXPECT_EQ(b.SelectedColor(), TColor(0x0A0B0C));
    EXPECT_EQ(p.events, (std::vector<TColor>{0x0066FF, ColorButtonSwatches[7], 0x0A0B0C}));
}

// Flat and DropDownFlat start true, and the parts are flat buttons accordingly: an entry shows
// the raised edge of a flat button only under the mouse (or the keys).
TEST(ColorButton, PartsAreFlatAsTheButtonSays) {
    Picker p;
    TColorButton& b = *p.button;
    ASSERT_TRUE(b.Flat());
    ASSERT_TRUE(b.DropDownFlat());
    EXPECT_TRUE(b.Face().Flat());
    EXPECT_TRUE(b.Arrow().Flat());
    EXPECT_TRUE(b.AutomaticEntry().Flat());
    EXPECT_TRUE(b.OtherColorEntry().Flat());
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(b.Swatch(i).Flat()) << i;

    b.LayoutPalette(true);
    TBitmap plain, hot;
    for (TBitmap* picture : {&plain, &hot}) {
        picture->SetPixelFormat(TPixelFormat::pf24bit);
        picture->SetSize(18, 18);
    }
    b.Swatch(12).PaintTo(plain.Canvas(), 0, 0);
    b.Swatch(12).Perform(CM_MOUSEENTER);
    b.Swatch(12).PaintTo(hot.Canvas(), 0, 0);
    // The edge: highlight at the top left, shadow at the bottom right; no shadow when not hot.
    EXPECT_EQ(hot.Canvas().Pixels(0, 8), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(hot.Canvas().Pixels(17, 8), ColorToRGB(clBtnShadow));
    EXPECT_EQ(hot.Canvas().Pixels(8, 17), ColorToRGB(clBtnShadow));
    EXPECT_NE(plain.Canvas().Pixels(17, 8), ColorToRGB(clBtnShadow));
    EXPECT_NE(plain.Canvas().Pixels(8, 17), ColorToRGB(clBtnShadow));
    // At rest a flat part shows the colour of what it sits on, not a white box.
    EXPECT_EQ(plain.Canvas().Pixels(1, 8), ColorToRGB(b.Palette().Color()));
    TBitmap face;
    face.SetPixelFormat(TPixelFormat::pf24bit);
    face.SetSize(b.Face().Width(), b.Face().Height());
    b.Face().PaintTo(face.Canvas(), 0, 0);
    EXPECT_EQ(face.Canvas().Pixels(1, 1), ColorToRGB(b.Color()));
    EXPECT_EQ(ColorToRGB(b.Color()), ColorToRGB(clBtnFace));
}

// A colour button inside a disabled window is disabled with it, as the window system disables the
// standard controls there: its face, arrow and colour bar are grey and it takes neither mouse nor
// keys. Enabled again, it looks and works as before; its own Enabled still holds.
TEST(ColorButton, DisabledWithItsWindowAndBackAsBefore) {
    TForm form;
    auto* box = new TPanel(&form);
    box->SetParent(&form);
    box->SetBounds(0, 0, 150, 60);
    auto* button = new TColorButton(&form);
    button->SetParent(box);
    TColorButton& b = *button;
    b.SetSelectedColor(0x00FF00);
    form.SetBounds(100, 100, 200, 100);
    form.Show();
    struct Look {
        TBitmap face, arrow;
    };
    const auto paint = [&](Look& look) {
        for (auto [part, picture] : {std::pair<TControl*, TBitmap*>{&b.Face(), &look.face}, {&b.Arrow(), &look.arrow}}) {
            picture->SetPixelFormat(TPixelFormat::pf24bit);
            picture->SetSize(part->Width(), part->Height());
            part->PaintTo(picture->Canvas(), 0, 0);
        }
    };
    const auto count = [](TBitmap& picture, TColor colour) {
        int found = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) found += picture.Canvas().Pixels(x, y) == colour ? 1 : 0;
        return found;
    };
    const auto same = [](TBitmap& one, TBitmap& other) {
        for (int y = 0; y < one.Height(); ++y)
            for (int x = 0; x < one.Width(); ++x)
                if (one.Canvas().Pixels(x, y) != other.Canvas().Pixels(x, y)) return false;
        return true;
    };
    const TPoint onArrow = Point(b.Arrow().Left() + 5, 10);
    const auto pressArrow = [&] {
        b.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(onArrow.X, onArrow.Y));
        b.Perform(WM_LBUTTONUP, 0, MakeLParam(onArrow.X, onArrow.Y));
    };
    Look before, disabled, after;
    paint(before);
    ASSERT_GT(count(before.face, clBlack), 0);    // the glyph
    ASSERT_GT(count(before.face, 0x00FF00), 0);   // the colour bar
    ASSERT_GT(count(before.arrow, clBlack), 0);

    form.SetEnabled(false);
    paint(disabled);
    EXPECT_EQ(count(disabled.face, clBlack), 0);
    EXPECT_EQ(count(disabled.face, 0x00FF00), 0);
    EXPECT_GT(count(disabled.face, ColorToRGB(clInactiveCaption)), 0);
    EXPECT_EQ(count(disabled.arrow, clBlack), 0);
    EXPECT_FALSE(b.Swatch(5).Enabled());
    pressArrow();
    b.Perform(WM_KEYDOWN, VK_SPACE);
    EXPECT_FALSE(b.Palette().Visible());
    EXPECT_FALSE(b.Arrow().Down());
    EXPECT_TRUE(b.Enabled());

    form.SetEnabled(true);
    paint(after);
    EXPECT_TRUE(same(before.face, after.face));
    EXPECT_TRUE(same(before.arrow, after.arrow));
    pressArrow();
    EXPECT_TRUE(b.Palette().Visible());
    b.HidePalette();

    // A button disabled by itself stays so when its window is enabled again; moved into a
    // disabled parent, it is disabled there.
    b.SetEnabled(false);
    form.SetEnabled(false);
    form.SetEnabled(true);
    EXPECT_FALSE(b.Arrow().Enabled());
    b.SetEnabled(true);
    EXPECT_TRUE(b.Arrow().Enabled());
    box->SetEnabled(false);
    b.SetParent(&form);
    EXPECT_TRUE(b.Arrow().Enabled());
    b.SetParent(box);
    EXPECT_FALSE(b.Arrow().Enabled());
    form.Hide();
}
