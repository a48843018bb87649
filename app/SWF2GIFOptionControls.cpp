#include "app/SWF2GIFOptionControls.h"

#include "app/FormBuilding.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"

namespace {

// A control at a row of the option group.
template <class T>
T* Child(TWinControl& Parent, int Left, int Row, int Width) {
    return AddChild<T>(Parent, Left, 20 + Row * 26, Width, 22);
}

}  // namespace

TSWF2GIFOptionControls::TSWF2GIFOptionControls(TWinControl& Parent, const WideString& OutputFolder) {
    ChkSWFFramerate = Child<TUniCheckBox>(Parent, 8, 0, 130);
    EditFrameRate = Child<TUniEdit>(Parent, 140, 0, 50);
    // Each pair of radio buttons sits in a container of its own, which makes the pair exclusive.
    PnlOutputKind = Child<TUniPanel>(Parent, 0, 1, 370);
    PnlOutputKind->SetHeight(22 + 26 * 4);
    PnlFolder = Child<TUniPanel>(Parent, 0, 7, 300);
    PnlFolder->SetHeight(48);
    RdoConversionMode = Child<TUniGroupBox>(Parent, 0, 10, 370);
    RdoConversionMode->SetHeight(48);
    RdoSWF2GIF = Child<TUniRadioButton>(*PnlOutputKind, 8, -1, 200);
    LblDither = Child<TUniLabel>(Parent, 24, 2, 110);
    CmbDither = Child<TUniComboBox>(Parent, 140, 2, 130);
    ChkLoopSWF = Child<TUniCheckBox>(Parent, 24, 3, 110);
    EditLoopSWF = Child<TUniEdit>(Parent, 140, 3, 50);
    RdoSWF2Image = Child<TUniRadioButton>(*PnlOutputKind, 8, 2, 200);
    LblImageFormat = Child<TUniLabel>(Parent, 24, 5, 110);
    CmbImageFormat = Child<TUniComboBox>(Parent, 140, 5, 80);
    ChkMaxFrames = Child<TUniCheckBox>(Parent, 8, 6, 130);
    EditMaxFrames = Child<TUniEdit>(Parent, 140, 6, 60);
    RdoSWFSameFolder = Child<TUniRadioButton>(*PnlFolder, 8, -1, 200);
    RdoSWFSpecifyFolder = Child<TUniRadioButton>(*PnlFolder, 8, 0, 130);
    EditSWFOutputFolder = Child<TUniEdit>(Parent, 140, 8, 160);
    BtnBrowseFolderSWF = Child<TUniButton>(Parent, 304, 8, 56);
    BtnOpenFolderSWF = Child<TUniButton>(Parent, 304, 9, 56);
    RdoManual = Child<TUniRadioButton>(*RdoConversionMode, 8, 0, 160);
    RdoFrameByFrame = Child<TUniRadioButton>(*RdoConversionMode, 170, 0, 160);
    UpDownFrameRate = AddUpDown(Parent, *EditFrameRate, 1, 100, 24);
    UpDownLoopSWF = AddUpDown(Parent, *EditLoopSWF, 1, 100, 1);
    UpDownMaxFrames = AddUpDown(Parent, *EditMaxFrames, 1, 5000, 1000);

    for (TUniCheckBox* box : {ChkSWFFramerate, ChkLoopSWF, ChkMaxFrames})
        box->OnClick = [this](TObject*) { DrawSWFOptions(); };
    for (TUniRadioButton* button : {RdoSWF2GIF, RdoSWF2Image, RdoSWFSameFolder, RdoSWFSpecifyFolder})
        button->OnClick = [this](TObject*) { DrawSWFOptions(); };

    ChkSWFFramerate->SetChecked(true);
    RdoSWF2GIF->SetChecked(true);
    CmbDither->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* name : {u"Nearest", u"FloydSteinberg", u"Stucki", u"Sierra", u"JaJuNI", u"SteveArche", u"Burkes"})
        CmbDither->Items().Add(name);
    CmbDither->SetItemIndex(1);
    ChkLoopSWF->SetChecked(false);
    CmbImageFormat->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* name : {u"JPG", u"PNG", u"GIF"}) CmbImageFormat->Items().Add(name);
    CmbImageFormat->SetItemIndex(0);
    ChkMaxFrames->SetChecked(true);
    RdoSWFSpecifyFolder->SetChecked(true);
    EditSWFOutputFolder->SetText(OutputFolder);
    RdoManual->SetChecked(true);
    DrawSWFOptions();
}

void TSWF2GIFOptionControls::FillSWF2GIFOption(TSWF2GIFOption& Option) const {
    Option.bFrameRate = ChkSWFFramerate->Checked();
    Option.iFrameRate = Position16(*UpDownFrameRate);
    Option.iConvertMode = RdoSWF2Image->Checked() ? 1 : 0;
    Option.iDither = CmbDither->ItemIndex();
    Option.bLoop = ChkLoopSWF->Checked();
    Option.iLoop = Position16(*UpDownLoopSWF);
    Option.iImageFormat = CmbImageFormat->ItemIndex();
    Option.bMaxFrame = ChkMaxFrames->Checked();
    Option.iMaxFrame = Position16(*UpDownMaxFrames);
    Option.iOutputFolder = RdoSWFSameFolder->Checked() ? 0 : 1;
    Option.StrOutputFolder = NormalizeOutputFolder(EditSWFOutputFolder->Text());
    Option.iMode = RdoFrameByFrame->Checked() ? 1 : 0;
}

void TSWF2GIFOptionControls::DrawSWFOptions() {
    EditFrameRate->SetEnabled(ChkSWFFramerate->Checked());
    UpDownFrameRate->SetEnabled(ChkSWFFramerate->Checked());
    const bool gif = RdoSWF2GIF->Checked();
    for (TControl* control : std::initializer_list<TControl*>{LblDither, CmbDither, ChkLoopSWF}) control->SetEnabled(gif);
    EditLoopSWF->SetEnabled(gif && ChkLoopSWF->Checked());
    UpDownLoopSWF->SetEnabled(gif && ChkLoopSWF->Checked());
    LblImageFormat->SetEnabled(RdoSWF2Image->Checked());
    CmbImageFormat->SetEnabled(RdoSWF2Image->Checked());
    EditMaxFrames->SetEnabled(ChkMaxFrames->Checked());
    UpDownMaxFrames->SetEnabled(ChkMaxFrames->Checked());
    for (TControl* control :
         std::initializer_list<TControl*>{EditSWFOutputFolder, BtnBrowseFolderSWF, BtnOpenFolderSWF})
        control->SetEnabled(RdoSWFSpecifyFolder->Checked());
}
