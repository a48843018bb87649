#include "imageview/ieutilsPaletteDialog.h"

#include <algorithm>

TColor IERGBToColor(TRGB rgb) { return TColor(rgb.r | (rgb.g << 8) | (rgb.b << 16)); }

// ---------------------------------------------------------------------------------------------
// TIEPaletteGrid

TIEPaletteGrid::TIEPaletteGrid(TComponent* owner) : TCustomControl(owner) { SetColor(clBtnFace); }

void TIEPaletteGrid::SetColors(std::vector<TRGB> colors) {
    colors_ = std::move(colors);
    selected_ = -1;
    Invalidate();
}

int32_t TIEPaletteGrid::IndexAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Columns * CellSize) return -1;
    const int32_t index = (y / CellSize) * Columns + x / CellSize;
    return index < Count() ? index : -1;
}

void TIEPaletteGrid::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ClientRect());
    for (int32_t index = 0; index < Count(); ++index) {
        const int left = (index % Columns) * CellSize, top = (index / Columns) * CellSize;
        canvas.Brush().SetColor(index == selected_ ? clHighlight : clBtnShadow);
        canvas.FillRect(Rect(left, top, left + CellSize, top + CellSize));
        canvas.Brush().SetColor(IERGBToColor(colors_[size_t(index)]));
        canvas.FillRect(Rect(left + 2, top + 2, left + CellSize - 2, top + CellSize - 2));
    }
    TCustomControl::Paint();
}

void TIEPaletteGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    const int32_t index = IndexAt(x, y);
    if (index < 0) return;
    selected_ = index;
    Invalidate();
    if (OnSelect) OnSelect(this);
}

// ---------------------------------------------------------------------------------------------
// TVuridArPaletteDialog

TVuridArPaletteDialog::TVuridArPaletteDialog(TComponent* owner) : TForm(owner) {
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    const int gridSize = TIEPaletteGrid::Columns * TIEPaletteGrid::CellSize;
    SetClientSize(gridSize + 16, gridSize + 52);
    Grid = new TIEPaletteGrid(this);
    Grid->SetParent(this);
    Grid->SetBounds(8, 8, gridSize, gridSize);
    ButtonOK = new TButton(this);
    ButtonOK->SetParent(this);
    ButtonOK->SetBounds(gridSize + 8 - 156, gridSize + 18, 75, 25);
    ButtonOK->SetCaption(u"OK");
    ButtonOK->SetDefault(true);
    ButtonOK->SetModalResult(mrOk);
    ButtonOK->SetEnabled(false);
    ButtonCancel = new TButton(this);
    ButtonCancel->SetParent(this);
    ButtonCancel->SetBounds(gridSize + 8 - 75, gridSize + 18, 75, 25);
    ButtonCancel->SetCaption(u"&Cancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    Grid->OnSelect = [this](TObject*) { ButtonOK->SetEnabled(true); };
    Grid->OnDblClick = [this](TObject*) {
        if (Grid->Selected() >= 0) SetModalResult(mrOk);
    };
}

void TVuridArPaletteDialog::SetPalette(const TRGB* palette, int32_t count) {
    count = palette ? std::clamp(count, 0, 256) : 0;
    Grid->SetColors(std::vector<TRGB>(palette, palette + count));
    ButtonOK->SetEnabled(false);
}

void TVuridArPaletteDialog::SetCancelCaption(const WideString& caption) { ButtonCancel->SetCaption(caption); }

bool TVuridArPaletteDialog::Execute() { return ShowModal() == mrOk && Grid->Selected() >= 0; }

int32_t TVuridArPaletteDialog::SelectedIndex() const { return Grid->Selected(); }

TColor TVuridArPaletteDialog::Color() const {
    return Grid->Selected() >= 0 ? IERGBToColor(Grid->ColorAt(Grid->Selected())) : clNone;
}
