// The palette picker dialog, driven offscreen through its messages: the cells it paints, the
// selection under the mouse, picking a colour and cancelling.
#include <gtest/gtest.h>

#include <vector>

#include "forms/Messages.h"
#include "imageio/vuridario.h"
#include "imageview/ieutilsPaletteDialog.h"
#include "testsupport/TestSupport.h"

namespace {

// Colour i of the test palettes: distinct, and never the white or black of the outlines.
std::vector<TRGB> Palette(int32_t count) {
    std::vector<TRGB> colors;
    for (int32_t i = 0; i < count; ++i) colors.push_back(TRGB{uint8_t(40 + i), uint8_t(200 - i / 2), uint8_t(i * 7 % 200 + 20)});
    return colors;
}

uint32_t RGBAt(TBitmap& bitmap, int32_t x, int32_t y) {
    const COLORREF c = ColorToRGB(bitmap.Canvas().Pixels(x, y));
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
uint32_t RGBOf(const TRGB& c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

void MoveMouse(TControl& control, int32_t x, int32_t y) { control.Perform(WM_MOUSEMOVE, 0, MakeLParam(x, y)); }
void ClickAt(TControl& control, int32_t x, int32_t y) {
    control.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
    control.Perform(WM_LBUTTONUP, 0, MakeLParam(x, y));
}

// Runs what the user does once the dialog shows, from a timer inside its modal loop.
bool ExecuteWith(TVuridArPaletteDialog& dialog, const std::function<void()>& user) {
    TTimer timer(&dialog);
    timer.SetInterval(1);
    timer.OnTimer = [&](TObject*) {
        timer.SetEnabled(false);
        user();
    };
    return dialog.Execute();
}

}  // namespace

TEST(PaletteDialog, BuiltAsTheLibraryShowsIt) {
    TVuridArPaletteDialog dialog;
    EXPECT_EQ(dialog.Caption(), u"Palette");
    EXPECT_EQ(dialog.Width(), 520);
    EXPECT_EQ(dialog.Height(), 199);
    EXPECT_EQ(dialog.BorderStyle(), TFormBorderStyle::bsDialog);
    EXPECT_EQ(dialog.BorderIcons(), biSystemMenu);
    EXPECT_EQ(dialog.Position(), TPosition::poScreenCenter);
    TButton& cancel = *dialog.CancelButton();
    EXPECT_EQ(cancel.Caption(), u"&Cancel");
    EXPECT_EQ(cancel.Left(), 4);
    EXPECT_EQ(cancel.Top(), 136);
    EXPECT_TRUE(cancel.Cancel());
    EXPECT_EQ(cancel.ModalResult(), mrCancel);
    EXPECT_EQ(dialog.SelectedCell(), -1);
}

TEST(PaletteDialog, CellsArePaintedAndTheMouseSelectsOnlyColouredCells) {
    const std::vector<TRGB> colors = Palette(40);
    TVuridArPaletteDialog dialog;
    dialog.SetPalette(colors.data(), int32_t(colors.size()));
    dialog.Show();
    // Cell i spans (col * 16 + 1, row * 16 + 1) to (col * 16 + 15, row * 16 + 15), outlined.
    TBitmap shot;
    dialog.PaintWindowTo(shot);
    for (int32_t i : {0, 5, 31, 32, 39}) {
        const int32_t left = (i % 32) * 16, top = (i / 32) * 16;
        EXPECT_EQ(RGBAt(shot, left + 8, top + 8), RGBOf(colors[size_t(i)])) << i;
        EXPECT_EQ(RGBAt(shot, left + 1, top + 1), 0xFFFFFFu) << i;
        EXPECT_EQ(RGBAt(shot, left + 15, top + 15), 0xFFFFFFu) << i;
    }
    EXPECT_NE(RGBAt(shot, 9 * 16 + 8, 16 + 8), RGBOf(colors[9]));   // cell 41 shows nothing

    const struct {
        int32_t x, y, selected;
    } moves[] = {
        {8 * 16 + 8, 16 + 8, -1},    // cell 40: beyond the palette
        {5 * 16 + 3, 5, 5},          // cell 5
        {5 * 16 + 14, 15, 5},        // still cell 5
        {0, 0, 5},                   // the grid starts at (1, 1)
        {32 * 16 + 4, 8, 5},         // right of the last column: not the next row's first cell
        {7 * 16 + 1, 16 + 1, 39},    // cell 39
    };
    for (const auto& move : moves) {
        MoveMouse(dialog, move.x, move.y);
        EXPECT_EQ(dialog.SelectedCell(), move.selected) << move.x << "," << move.y;
    }
    dialog.PaintWindowTo(shot);
    EXPECT_EQ(RGBAt(shot, 7 * 16 + 1, 16 + 1), 0u);        // the selected cell is outlined black
    EXPECT_EQ(RGBAt(shot, 5 * 16 + 1, 1), 0xFFFFFFu);      // the one before is white again
    EXPECT_EQ(RGBAt(shot, 7 * 16 + 8, 16 + 8), RGBOf(colors[39]));

    // The whole dialog with its button, kept for a person to look at.
    TBitmap window;
    window.SetPixelFormat(TPixelFormat::pf24bit);
    window.SetSize(dialog.ClientWidth(), dialog.ClientHeight());
    dialog.PaintTo(window.Canvas(), 0, 0);
    EXPECT_EQ(RGBAt(window, 7 * 16 + 8, 16 + 8), RGBOf(colors[39]));
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Assign(&window);
    io.SaveToFile(W(dir.File("palette-dialog.png")));
    ASSERT_FALSE(io.Aborting());
    testsupport::KeepArtifact(dir.File("palette-dialog.png"), "palette-dialog.png");
    dialog.Hide();
}

TEST(PaletteDialog, ClickingACellPicksItsColour) {
    const std::vector<TRGB> colors = Palette(256);
    TVuridArPaletteDialog dialog;
    dialog.SetPalette(colors.data(), int32_t(colors.size()));
    // A click before any cell is selected picks nothing.
    ClickAt(dialog, 600, 180);
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(dialog.Color(), clNone);
    const bool picked = ExecuteWith(dialog, [&] {
        MoveMouse(dialog, 3 * 16 + 8, 7 * 16 + 8);   // cell 227
        ClickAt(dialog, 3 * 16 + 8, 7 * 16 + 8);
    });
    EXPECT_TRUE(picked);
    EXPECT_EQ(dialog.SelectedCell(), 227);
    const TRGB& c = colors[227];
    EXPECT_EQ(dialog.Color(), TColor(c.b << 16 | c.g << 8 | c.r));   // 0x00BBGGRR
    EXPECT_FALSE(dialog.Visible());
}

TEST(PaletteDialog, CancelAndEscapeCloseWithoutAPick) {
    const std::vector<TRGB> colors = Palette(16);
    TVuridArPaletteDialog dialog;
    dialog.SetPalette(colors.data(), int32_t(colors.size()));
    dialog.SetCancelCaption(u"&Abbrechen");
    EXPECT_EQ(dialog.CancelButton()->Caption(), u"&Abbrechen");
    EXPECT_FALSE(ExecuteWith(dialog, [&] { dialog.CancelButton()->Click(); }));
    EXPECT_FALSE(ExecuteWith(dialog, [&] {
        MoveMouse(dialog, 8, 8);
        dialog.CancelButton()->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    }));
    EXPECT_FALSE(ExecuteWith(dialog, [&] { dialog.Close(); }));
}
