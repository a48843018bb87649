// The palette picker: a modal window that shows the colours of a palette as a grid of swatches
// and hands back the one clicked.
#pragma once

#include <vector>

#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "imagecore/ieutils.h"

class TIEPaletteGrid;

class TVuridArPaletteDialog : public TForm {
public:
    explicit TVuridArPaletteDialog(TComponent* owner = nullptr);
    // Shows the first count colours of palette (count is clamped to 0..256).
    void SetPalette(const TRGB* palette, int32_t count);
    // The Cancel button's caption.
    void SetCancelCaption(const WideString& caption);
    // True when closed with OK after a colour was picked.
    bool Execute();
    // The picked colour as a system colour value (clNone before a pick).
    TColor Color() const;
    // The picked entry, -1 when none.
    int32_t SelectedIndex() const;
    TIEPaletteGrid* Grid = nullptr;
    TButton* ButtonOK = nullptr;
    TButton* ButtonCancel = nullptr;
    std::string ClassName() const override { return "TVuridArPaletteDialog"; }
};

// The swatches, 16 to a row, 16 pixels apart; a click selects, a double click also closes with OK.
class TIEPaletteGrid : public TCustomControl {
public:
    explicit TIEPaletteGrid(TComponent* owner = nullptr);
    static constexpr int CellSize = 16;
    static constexpr int Columns = 16;
    void SetColors(std::vector<TRGB> colors);
    int32_t Count() const { return int32_t(colors_.size()); }
    TRGB ColorAt(int32_t index) const { return colors_.at(size_t(index)); }
    // The entry under a client point, -1 when none.
    int32_t IndexAt(int x, int y) const;
    int32_t Selected() const { return selected_; }
    TNotifyEvent OnSelect;
    std::string ClassName() const override { return "TIEPaletteGrid"; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    std::vector<TRGB> colors_;
    int32_t selected_ = -1;
};

// The TColor of a palette entry.
TColor IERGBToColor(TRGB rgb);
