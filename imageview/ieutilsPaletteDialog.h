// The palette picker of the image library: a dialog that shows the colours of an image palette
// as a grid of 16-pixel cells, 32 to a row, selects the cell under the mouse and closes with OK
// when a cell is clicked. It belongs to the library's shared interface pieces (ieutils) and lives
// here, above the forms layer, with the views and dialogs that open it.
#pragma once

#include <cstdint>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "imagecore/ieutils.h"

class TVuridArPaletteDialog : public TForm {
public:
    static constexpr int32_t CellSize = 16;
    static constexpr int32_t CellsPerRow = 32;

    // Titled "Palette", 520 x 199, centred on the screen, with a Cancel button that also answers
    // the Escape key; no cell selected.
    explicit TVuridArPaletteDialog(TComponent* owner = nullptr);

    // The colours to show: numColors triples of the caller's array (not copied; it must outlive
    // the dialog's use). A negative count shows none.
    void SetPalette(const TRGB* palette, int32_t numColors);
    // The Cancel button's caption (the caller's language).
    void SetCancelCaption(const WideString& caption) { cancelButton_->SetCaption(caption); }
    // Shows the dialog modally; true when a cell was picked.
    bool Execute();

    // The selected cell, -1 while none is.
    int32_t SelectedCell() const { return selected_; }
    // The colour of the picked cell; clNone before a pick.
    TColor Color() const { return color_; }
    TButton* CancelButton() const { return cancelButton_; }

    // The cell at client point (x, y) of the grid; -1 outside the grid.
    int32_t CellAt(int32_t x, int32_t y) const;
    // Selects the cell at (x, y) when it shows a colour and is not selected yet, then repaints.
    void MouseMoveSelect(int32_t x, int32_t y);
    // Takes the selected cell's colour and closes with OK; nothing while no cell is selected.
    void ClickPick();

    std::string ClassName() const override { return "TVuridArPaletteDialog"; }

protected:
    void PaintWindow(TCanvas& canvas) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void Click() override;

private:
    const TRGB* palette_ = nullptr;
    int32_t numColors_ = 0;
    int32_t selected_ = -1;
    TButton* cancelButton_ = nullptr;
    TColor color_ = clNone;
};

// The system colour value of a palette entry.
TColor IERGBToColor(TRGB rgb);
