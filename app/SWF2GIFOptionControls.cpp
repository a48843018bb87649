#include "app/SWF2GIFOptionControls.h"

#include "app/FormBuilding.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"

namespace {

// The rows of the option group (520 px wide) are 26 px apart; captions take the column left of
// EditColumn, wide enough for the longest caption of every language ("Höchstzahl zu
// konvertierender Bilder:") beside its check box; buttons end at the group's right edge.
constexpr int RowHeight = 26;
constexpr int EditColumn = 290;

int RowTop(int Row) { return 20 + Row * RowHeight; }

// A control at a row of the option group.
template <class T>
T* Child(TWinControl& Parent, int Left, int Row, int Width) {
    return AddChild<T>(Parent, Left, RowTop(Row), Width, 22);
}

// A control on Panel, placed by the group's columns and rows so that it lines up with the
// controls outside the panel.
template <class T>
T* PanelChild(TWinControl& Panel, int Left, int Row, int Width) {
    return AddChild<T>(Panel, Left - Panel.Left(), RowTop(Row) - Panel.Top(), Width, 22);
}

// A borderless panel over rows First..Last, Width wide. A panel hides the group's own
// children beneath it, so everything on its rows within that width goes on the panel.
TUniPanel* RowPanel(TWinControl& Parent, int First, int Last, int Width) {
    TUniPanel* panel = AddChild<TUniPanel>(Parent, 2, RowTop(First), Width, RowTop(Last) + 22 - RowTop(First));
    panel->SetBevelOuter(TPanelBevel::bvNone);
    panel->SetCaption(u"");
    return panel;
}

}  // namespace

TSWF2GIFOptionControls::TSWF2GIFOptionControls(TWinControl& Parent, const WideString& OutputFolder) {
    ChkSWFFramerate = Child<TUniCheckBox>(Parent, 8, 0, EditColumn - 12);
    EditFrameRate = Child<TUniEdit>(Parent, EditColumn, 0, 50);
    // Each pair of radio buttons sits in a container of its own, which makes the pair exclusive.
    PnlOutputKind = RowPanel(Parent, 1, 5, 512);
    RdoSWF2GIF = PanelChild<TUniRadioButton>(*PnlOutputKind, 8, 1, 500);
    LblDither = PanelChild<TUniLabel>(*PnlOutputKind, 24, 2, EditColumn - 28);
    CmbDither = PanelChild<TUniComboBox>(*PnlOutputKind, EditColumn, 2, 130);
    ChkLoopSWF = PanelChild<TUniCheckBox>(*PnlOutputKind, 24, 3, EditColumn - 28);
    EditLoopSWF = PanelChild<TUniEdit>(*PnlOutputKind, EditColumn, 3, 50);
    RdoSWF2Image = PanelChild<TUniRadioButton>(*PnlOutputKind, 8, 4, 500);
    LblImageFormat = PanelChild<TUniLabel>(*PnlOutputKind, 24, 5, EditColumn - 28);
    CmbImageFormat = PanelChild<TUniComboBox>(*PnlOutputKind, EditColumn, 5, 80);
    // Alt with a label's key focuses the control beside it.
    LblDither->SetFocusControl(CmbDither);
    LblImageFormat->SetFocusControl(CmbImageFormat);
    ChkMaxFrames = Child<TUniCheckBox>(Parent, 8, 6, EditColumn - 12);
    EditMaxFrames = Child<TUniEdit>(Parent, EditColumn, 6, 60);
    // The folder pair's panel covers the caption column only; the edit and buttons stay beside it.
    PnlFolder = RowPanel(Parent, 7, 8, EditColumn - 6);
    RdoSWFSameFolder = PanelChild<TUniRadioButton>(*PnlFolder, 8, 7, EditColumn - 12);
    RdoSWFSpecifyFolder = PanelChild<TUniRadioButton>(*PnlFolder, 8, 8, EditColumn - 12);
    EditSWFOutputFolder = Child<TUniEdit>(Parent, EditColumn, 8, OptionButtonColumn - EditColumn - 4);
    BtnBrowseFolderSWF = Child<TUniButton>(Parent, OptionButtonColumn, 8, OptionButtonWidth);
    BtnOpenFolderSWF = Child<TUniButton>(Parent, OptionButtonColumn, 9, OptionButtonWidth);
    RdoConversionMode = Child<TUniGroupBox>(Parent, 8, 10, 504);
    RdoConversionMode->SetHeight(48);
    RdoManual = AddChild<TUniRadioButton>(*RdoConversionMode, 8, 20, 200, 22);
    RdoFrameByFrame = AddChild<TUniRadioButton>(*RdoConversionMode, 220, 20, 200, 22);
    for (TUniLabel* label : {LblDither, LblImageFormat}) CentreInRow(*label);
    UpDownFrameRate = AddUpDown(Parent, *EditFrameRate, 1, 100, 24);
    UpDownLoopSWF = AddUpDown(*PnlOutputKind, *EditLoopSWF, 1, 100, 1);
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
