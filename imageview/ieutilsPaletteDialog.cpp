// The palette picker dialog.
#include "imageview/ieutilsPaletteDialog.h"

// The RGB macro packs the three channels into one system colour value, which TColor wraps without
// change.
TColor IERGBToColor(TRGB rgb) { return TColor(RGB(rgb.r, rgb.g, rgb.b)); }

TVuridArPaletteDialog::TVuridArPaletteDialog(TComponent* owner) : TForm(owner) {
    SetBorderIcons(biSystemMenu);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetCaption(u"Palette");
    SetBounds(0, 0, 520, 199);
    SetPosition(TPosition::poScreenCenter);
    cancelButton_ = new TButton(this);
    cancelButton_->SetParent(this);
    cancelButton_->SetBounds(4, 136, 75, 25);
    cancelButton_->SetCaption(u"&Cancel");
    // A click on Cancel ends ShowModal with mrCancel, so Execute returns false and Color keeps its
    // value from before.
    cancelButton_->SetModalResult(mrCancel);
    cancelButton_->SetCancel(true);
    // DoCreate runs last, once the Cancel button already exists.
    DoCreate();
}

void TVuridArPaletteDialog::SetPalette(const TRGB* palette, int32_t numColors) {
    palette_ = palette;
    // A null array or a count of zero or less leaves no cells, so painting, CellAt and ClickPick
    // never read the array; for example (nullptr, 10) shows nothing.
    numColors_ = palette != nullptr && numColors > 0 ? numColors : 0;
    // The old selection may point past the new count, so it is dropped.
    selected_ = -1;
    Invalidate();
}

bool TVuridArPaletteDialog::Execute() { return ShowModal() == mrOk; }

int32_t TVuridArPaletteDialog::CellAt(int32_t x, int32_t y) const {
    // The grid starts at (1, 1); a point right of the last column belongs to no cell (not to the
    // next row's first).
    if (x < 1 || y < 1) return -1;
    // For example x = 17, y = 1 gives column 1, row 0, cell 1; x = 513 gives column 32, which is
    // past the row, so the result is -1.
    const int32_t column = (x - 1) / CellSize, row = (y - 1) / CellSize;
    if (column >= CellsPerRow) return -1;
    // The product is taken in 64 bits because a large y makes row * 32 too big for 32 bits.
    const int64_t index = int64_t(row) * CellsPerRow + column;
    return index < numColors_ ? int32_t(index) : -1;
}

void TVuridArPaletteDialog::MouseMoveSelect(int32_t x, int32_t y) {
    const int32_t cell = CellAt(x, y);
    // A point off the grid keeps the last selection, so a later click still picks that cell.
    if (cell < 0 || cell == selected_) return;
    selected_ = cell;
    Repaint();
}

void TVuridArPaletteDialog::ClickPick() {
    if (selected_ < 0 || selected_ >= numColors_) return;
    color_ = IERGBToColor(palette_[selected_]);
    // Setting the modal result ends ShowModal with mrOk, which makes Execute return true.
    SetModalResult(mrOk);
}

void TVuridArPaletteDialog::PaintWindow(TCanvas& canvas) {
    TForm::PaintWindow(canvas);
    for (int32_t i = 0; i < numColors_; ++i) {
        // For example cell 33 is drawn at left 16, top 16.
        const int32_t left = (i % CellsPerRow) * CellSize, top = (i / CellsPerRow) * CellSize;
        canvas.Brush().SetColor(IERGBToColor(palette_[i]));
        canvas.Pen().SetColor(i == selected_ ? clBlack : clWhite);
        // Each cell covers one pixel in from its 16-pixel square, which matches the (1, 1) origin
        // used by CellAt.
        canvas.Rectangle(left + 1, top + 1, left + CellSize, top + CellSize);
    }
}

void TVuridArPaletteDialog::MouseMove(TShiftState shift, int x, int y) {
    TForm::MouseMove(shift, x, y);
    MouseMoveSelect(x, y);
}

// A click anywhere on the form picks the current selection, including a click outside the grid.
void TVuridArPaletteDialog::Click() {
    TForm::Click();
    ClickPick();
}
