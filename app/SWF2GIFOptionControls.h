// The SWF-to-GIF option controls of the main window: ranges and start-up values, the enabling
// rules and the option record read from them.
#pragma once
#include "app/ConvertOptions.h"

class TWinControl;
class TUniCheckBox;
class TUniEdit;
class TUniLabel;
class TUniComboBox;
class TUniButton;
class TUniRadioButton;
class TUpDown;
class TUniPanel;
class TUniGroupBox;

class TSWF2GIFOptionControls {
public:
    // Creates the controls on Parent (which owns them) with their start-up values.
    TSWF2GIFOptionControls(TWinControl& Parent, const WideString& OutputFolder);

    void FillSWF2GIFOption(TSWF2GIFOption& Option) const;
    // Recomputes which controls are enabled; every check box and radio button calls it.
    void DrawSWFOptions();

    TUniCheckBox *ChkSWFFramerate, *ChkLoopSWF, *ChkMaxFrames;
    TUniEdit *EditFrameRate, *EditLoopSWF, *EditMaxFrames, *EditSWFOutputFolder;
    TUpDown *UpDownFrameRate, *UpDownLoopSWF, *UpDownMaxFrames;
    TUniRadioButton *RdoSWF2GIF, *RdoSWF2Image, *RdoSWFSameFolder, *RdoSWFSpecifyFolder, *RdoManual, *RdoFrameByFrame;
    TUniLabel *LblDither, *LblImageFormat;
    TUniComboBox *CmbDither, *CmbImageFormat;
    TUniButton *BtnBrowseFolderSWF, *BtnOpenFolderSWF;
    TUniPanel *PnlOutputKind, *PnlFolder;
    TUniGroupBox* RdoConversionMode;
};
