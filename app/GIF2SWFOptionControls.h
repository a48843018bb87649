// The images-to-SWF option controls of the main window: their ranges and start-up values, the
// rules that enable them, the preloader list with its two colour buttons, and the option record
// read from them when a batch starts.
#pragma once
#include <memory>
#include <vector>

#include "app/ConvertOptions.h"
#include "app/Preloader.h"
#include "graphics/Color.h"

class TWinControl;
class TUniCheckBox;
class TUniEdit;
class TUniLabel;
class TUniComboBox;
class TUniButton;
class TUniRadioButton;
class TBMSpinEdit;
class TUpDown;
class TColorButton;

class TGIF2SWFOptionControls {
public:
    // Creates the controls on Parent (which owns them) and sets their start-up values; Templates
    // (borrowed, kept for the program's run) fill the preloader list.
    TGIF2SWFOptionControls(TWinControl& Parent, std::vector<std::unique_ptr<TPreloaderTemplate>>& Templates,
                           const WideString& OutputFolder);

    // The option record as the controls stand.
    void FillGIF2SWFOption(TGIF2SWFOption& Option) const;
    // Recomputes which controls are enabled; every check box and radio button calls it.
    void DrawGIFOptions();
    // The selected template, or none when the list is empty.
    TPreloaderTemplate* SelectedTemplate() const;
    // Shows Template's "Bg.Color" and "Bg.BgColor" on the colour buttons.
    void ShowPreloaderColors(TPreloaderTemplate* Template);
    void CmbPreLoaderChange();
    // A colour picked on a button goes into the selected template as colour text.
    void ColorSelected(const WideString& ParamName, TColor Color);

    TUniCheckBox *ChkMovieURL, *ChkMovieURLClickTAG, *ChkPreloader, *ChkJPEGQuality, *ChkLoop, *ChkSound,
        *ChkSoundLoop, *ChkCreateHtmlFile;
    TUniEdit *EditMovieURL, *EditGIFFramerate, *EditLoop, *EditSoundFile, *EditSoundLoop, *EditOutputFolder;
    TUniLabel *LblMovieTarget, *LblPlColor, *LblPlBgColor, *LblVersion, *LblGIFFramerate;
    TUniComboBox *CmbMovieTarget, *CmbPreLoader, *CmbVersion;
    TColorButton *ColorPl, *ColorPlBg;
    TBMSpinEdit* SpinEditJPEGQuality;
    TUpDown *UpDownGIFFramerate, *UpDownLoop, *UpDownSoundLoop;
    TUniButton *BtnBrowseSound, *BtnBrowseFolder, *BtnOpenFolder;
    TUniRadioButton *RdoGifSameFolder, *RdoGifSpecifyFolder;

private:
    std::vector<std::unique_ptr<TPreloaderTemplate>>& Templates_;
    bool ColorEventsMuted_ = false;
};
