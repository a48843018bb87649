/*
 * Builds the images-to-SWF option controls on a parent in numbered rows, wires their events and
 * gives them start-up values that match the record's defaults. Check boxes and radio buttons call
 * DrawGIFOptions to recompute which controls are enabled. The preloader list holds the borrowed
 * templates in order, so a list index is also a template index. The colour buttons read from and
 * write into the selected template, with a mute flag keeping shown colours from being written
 * back. FillGIF2SWFOption reads the controls into a TGIF2SWFOption when a batch starts.
 */
#include "app/GIF2SWFOptionControls.h"

#include <cmath>

#include "app/FormBuilding.h"
#include "controls/BMSpinEdit.h"
#include "controls/ColorButtons.h"
#include "controls/UniStdCtrls.h"

namespace {

// The option group is 520 px wide. Captions take the column left of EditColumn, wide enough for
// the longest one of every language ("In anderem Ordner speichern:", "Anhalten nach
// Durchläufen:") beside its check box; buttons end at the group's right edge.
constexpr int EditColumn = 240;
// The 12 px gap keeps a caption's text clear of the control beside it.
constexpr int CaptionWidth = EditColumn - 12;

// A control at a row of the option group.
template <class T>
T* Child(TWinControl& Parent, int Left, int Row, int Width) {
    // Rows sit 26 px apart from y = 20, and controls are 22 px high, leaving 4 px between rows;
    // row 11, for example, is at y = 306.
    return AddChild<T>(Parent, Left, 20 + Row * 26, Width, 22);
}

}  // namespace

TGIF2SWFOptionControls::TGIF2SWFOptionControls(TWinControl& Parent,
                                               std::vector<std::unique_ptr<TPreloaderTemplate>>& Templates,
                                               const WideString& OutputFolder)
    : Templates_(Templates) {
    ChkMovieURL = Child<TUniCheckBox>(Parent, 8, 0, CaptionWidth);
    EditMovieURL = Child<TUniEdit>(Parent, EditColumn, 0, 220);
    LblMovieTarget = Child<TUniLabel>(Parent, 8, 1, CaptionWidth);
    CmbMovieTarget = Child<TUniComboBox>(Parent, EditColumn, 1, 100);
    // Starts at 350 and ends at 510, inside the button column's edge at 512.
    ChkMovieURLClickTAG = Child<TUniCheckBox>(Parent, EditColumn + 110, 1, 160);
    ChkPreloader = Child<TUniCheckBox>(Parent, 8, 2, CaptionWidth);
    CmbPreLoader = Child<TUniComboBox>(Parent, EditColumn, 2, 220);
    LblPlColor = Child<TUniLabel>(Parent, 8, 3, 80);
    ColorPl = Child<TColorButton>(Parent, 90, 3, 60);
    LblPlBgColor = Child<TUniLabel>(Parent, EditColumn, 3, 148);
    ColorPlBg = Child<TColorButton>(Parent, EditColumn + 150, 3, 60);
    ChkJPEGQuality = Child<TUniCheckBox>(Parent, 8, 4, CaptionWidth);
    SpinEditJPEGQuality = Child<TBMSpinEdit>(Parent, EditColumn, 4, 70);
    LblVersion = Child<TUniLabel>(Parent, 8, 5, CaptionWidth);
    CmbVersion = Child<TUniComboBox>(Parent, EditColumn, 5, 70);
    LblGIFFramerate = Child<TUniLabel>(Parent, 8, 6, CaptionWidth);
    EditGIFFramerate = Child<TUniEdit>(Parent, EditColumn, 6, 50);
    // Alt with a label's key focuses the control beside it.
    LblMovieTarget->SetFocusControl(CmbMovieTarget);
    LblPlColor->SetFocusControl(ColorPl);
    LblPlBgColor->SetFocusControl(ColorPlBg);
    LblVersion->SetFocusControl(CmbVersion);
    LblGIFFramerate->SetFocusControl(EditGIFFramerate);
    ChkLoop = Child<TUniCheckBox>(Parent, 8, 7, CaptionWidth);
    EditLoop = Child<TUniEdit>(Parent, EditColumn, 7, 50);
    ChkSound = Child<TUniCheckBox>(Parent, 8, 8, CaptionWidth);
    // OptionButtonColumn is 420, so this edit is 176 px wide and ends 4 px before the Browse
    // button.
    EditSoundFile = Child<TUniEdit>(Parent, EditColumn, 8, OptionButtonColumn - EditColumn - 4);
    BtnBrowseSound = Child<TUniButton>(Parent, OptionButtonColumn, 8, OptionButtonWidth);
    ChkSoundLoop = Child<TUniCheckBox>(Parent, 8, 9, CaptionWidth);
    EditSoundLoop = Child<TUniEdit>(Parent, EditColumn, 9, 50);
    RdoGifSameFolder = Child<TUniRadioButton>(Parent, 8, 10, 280);
    RdoGifSpecifyFolder = Child<TUniRadioButton>(Parent, 8, 11, CaptionWidth);
    EditOutputFolder = Child<TUniEdit>(Parent, EditColumn, 11, OptionButtonColumn - EditColumn - 4);
    BtnBrowseFolder = Child<TUniButton>(Parent, OptionButtonColumn, 11, OptionButtonWidth);
    // Shares row 12 with the HTML check box, which ends at 288, well left of the button column.
    BtnOpenFolder = Child<TUniButton>(Parent, OptionButtonColumn, 12, OptionButtonWidth);
    ChkCreateHtmlFile = Child<TUniCheckBox>(Parent, 8, 12, 280);
    // A panel takes no Tab by default; the colour buttons do, in their place on the page.
    for (TColorButton* button : {ColorPl, ColorPlBg}) button->SetTabStop(true);
    // Runs after Child has set each label's bounds, so the label keeps the 22 px row height it is
    // centred in.
    for (TUniLabel* label : {LblMovieTarget, LblPlColor, LblPlBgColor, LblVersion, LblGIFFramerate})
        CentreInRow(*label);
    // The edits must exist first, because each up-down takes its place and height from its edit.
    UpDownGIFFramerate = AddUpDown(Parent, *EditGIFFramerate, 1, 100, 24);
    UpDownLoop = AddUpDown(Parent, *EditLoop, 1, 100, 1);
    UpDownSoundLoop = AddUpDown(Parent, *EditSoundLoop, 1, 100, 1);

    // ClickTAG is included because it also changes whether the URL edit is enabled.
    for (TUniCheckBox* box : {ChkMovieURL, ChkMovieURLClickTAG, ChkPreloader, ChkJPEGQuality, ChkLoop, ChkSound,
                              ChkSoundLoop})
        box->OnClick = [this](TObject*) { DrawGIFOptions(); };
    for (TUniRadioButton* button : {RdoGifSameFolder, RdoGifSpecifyFolder})
        button->OnClick = [this](TObject*) { DrawGIFOptions(); };
    CmbPreLoader->OnChange = [this](TObject*) { CmbPreLoaderChange(); };
    // These parameter names are the same ones ShowPreloaderColors reads, so a button shows and
    // edits the same template value.
    ColorPl->OnColorSelected = [this](TObject*, TColor color) { ColorSelected(u"Bg.Color", color); };
    ColorPlBg->OnColorSelected = [this](TObject*, TColor color) { ColorSelected(u"Bg.BgColor", color); };

    // Start-up values.
    ChkMovieURL->SetChecked(false);
    EditMovieURL->SetText(u"https://www.example.com/");
    for (const char16_t* target : {u"_blank", u"_top", u"_parent", u"_self"}) CmbMovieTarget->Items().Add(target);
    // No target is selected at start, so FillGIF2SWFOption gives an empty StrTarget unless one is
    // typed or picked.
    CmbMovieTarget->SetItemIndex(-1);
    CmbMovieTarget->SetText(u"");
    ChkMovieURLClickTAG->SetChecked(false);
    ChkPreloader->SetChecked(true);
    // As a drop-down list, its text is always the selected template's name, or empty when nothing
    // is selected.
    CmbPreLoader->SetStyle(TComboBoxStyle::csDropDownList);
    // Added in Templates_ order, which SelectedTemplate relies on to map an item index to a
    // template.
    for (const auto& found : Templates_) CmbPreLoader->Items().Add(found->Name);
    if (!Templates_.empty()) {
        CmbPreLoader->SetItemIndex(0);
        // Makes the colour buttons show the first template's colours at start-up.
        ShowPreloaderColors(Templates_[0].get());
    }
    ChkJPEGQuality->SetChecked(true);
    SpinEditJPEGQuality->SetMinValue(1);
    SpinEditJPEGQuality->SetMaxValue(100);
    SpinEditJPEGQuality->SetIncrement(1);
    SpinEditJPEGQuality->SetPrecision(0);
    SpinEditJPEGQuality->SetEditorEnabled(false);
    SpinEditJPEGQuality->SetValue(75);
    CmbVersion->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char16_t* version : {u"6", u"7", u"8"}) CmbVersion->Items().Add(version);
    // Index 2 stands for version 8, matching the record's default iVersion.
    CmbVersion->SetItemIndex(2);
    ChkLoop->SetChecked(true);
    ChkSound->SetChecked(false);
    EditSoundFile->SetText(u"");
    ChkSoundLoop->SetChecked(false);
    // Matches the record's default iOutputFolder of 1.
    RdoGifSpecifyFolder->SetChecked(true);
    EditOutputFolder->SetText(OutputFolder);
    ChkCreateHtmlFile->SetChecked(true);
    // Sets the enabled states for these start-up values; for example, with sound off the sound
    // file edit and its button are disabled.
    DrawGIFOptions();
}

void TGIF2SWFOptionControls::FillGIF2SWFOption(TGIF2SWFOption& Option) const {
    Option.bURL = ChkMovieURL->Checked();
    Option.StrURL = WideTrim(EditMovieURL->Text());
    Option.StrTarget = WideTrim(CmbMovieTarget->Text());
    Option.bURLClickTAG = ChkMovieURLClickTAG->Checked();
    Option.Template = SelectedTemplate();
    // Without a template the preloader is off.
    Option.bPL = ChkPreloader->Checked() && Option.Template;
    Option.StrPL = CmbPreLoader->Text();
    Option.bJPEGQuality = ChkJPEGQuality->Checked();
    // Rounds the spin value to the nearest whole number, so 74.6 gives 75.
    Option.iJPEGQuality = int32_t(std::lround(SpinEditJPEGQuality->Value()));
    // Indexes 0 to 2 stand for versions 6 to 8; SWFVersion reads any other index as 8.
    Option.iVersion = CmbVersion->ItemIndex();
    // Read from the up-down rather than the edit text, and sign-extended from 16 bits.
    Option.iFramerate = Position16(*UpDownGIFFramerate);
    Option.bLoop = ChkLoop->Checked();
    Option.iLoop = Position16(*UpDownLoop);
    Option.StrBgSound = WideTrim(EditSoundFile->Text());
    // Sound is on only if the file exists at the moment the record is filled; a missing file turns
    // it off without a message.
    Option.bBgSound = ChkSound->Checked() && !Option.StrBgSound.empty() && FileExists(Option.StrBgSound);
    Option.bBgSoundLoop = ChkSoundLoop->Checked();
    Option.iBgSoundLoop = Position16(*UpDownSoundLoop);
    Option.iOutputFolder = RdoGifSameFolder->Checked() ? 0 : 1;
    // A trailing delimiter is added when absent: " C:/out " gives "C:/out/", and an empty text
    // stays empty.
    Option.StrOutputFolder = NormalizeOutputFolder(EditOutputFolder->Text());
    Option.bCreateHTML = ChkCreateHtmlFile->Checked();
}

void TGIF2SWFOptionControls::DrawGIFOptions() {
    const bool url = ChkMovieURL->Checked();
    // The URL edit is disabled while ClickTAG is on, but StrURL still takes its text.
    EditMovieURL->SetEnabled(url && !ChkMovieURLClickTAG->Checked());
    for (TControl* control : std::initializer_list<TControl*>{LblMovieTarget, CmbMovieTarget, ChkMovieURLClickTAG})
        control->SetEnabled(url);
    for (TControl* control : std::initializer_list<TControl*>{CmbPreLoader, LblPlColor, ColorPl, LblPlBgColor, ColorPlBg})
        control->SetEnabled(ChkPreloader->Checked());
    SpinEditJPEGQuality->SetEnabled(ChkJPEGQuality->Checked());
    UpDownLoop->SetEnabled(ChkLoop->Checked());
    EditLoop->SetEnabled(ChkLoop->Checked());
    for (TControl* control : std::initializer_list<TControl*>{EditSoundFile, BtnBrowseSound, ChkSoundLoop})
        control->SetEnabled(ChkSound->Checked());
    // The sound loop count needs both the sound box and its loop box to be checked.
    EditSoundLoop->SetEnabled(ChkSound->Checked() && ChkSoundLoop->Checked());
    UpDownSoundLoop->SetEnabled(ChkSound->Checked() && ChkSoundLoop->Checked());
    for (TControl* control : std::initializer_list<TControl*>{EditOutputFolder, BtnBrowseFolder, BtnOpenFolder})
        control->SetEnabled(RdoGifSpecifyFolder->Checked());
}

TPreloaderTemplate* TGIF2SWFOptionControls::SelectedTemplate() const {
    const int index = CmbPreLoader->ItemIndex();
    // An ItemIndex of -1 (no selection) or one past the list gives no template.
    return index >= 0 && size_t(index) < Templates_.size() ? Templates_[size_t(index)].get() : nullptr;
}

void TGIF2SWFOptionControls::ShowPreloaderColors(TPreloaderTemplate* Template) {
    if (!Template) return;
    // Setting a colour on a button could raise OnColorSelected; the mute flag makes ColorSelected
    // ignore it, so the shown colour is not written back into the template.
    ColorEventsMuted_ = true;
    TColor color = 0;
    // If a parameter cannot be read, that button keeps the colour it had.
    if (GetPreloaderColor(*Template, u"Bg.Color", color)) ColorPl->SetSelectedColor(color);
    if (GetPreloaderColor(*Template, u"Bg.BgColor", color)) ColorPlBg->SetSelectedColor(color);
    ColorEventsMuted_ = false;
}

void TGIF2SWFOptionControls::CmbPreLoaderChange() { ShowPreloaderColors(SelectedTemplate()); }

void TGIF2SWFOptionControls::ColorSelected(const WideString& ParamName, TColor Color) {
    if (ColorEventsMuted_) return;
    // With no template selected, the picked colour is dropped.
    if (TPreloaderTemplate* selected = SelectedTemplate()) SetPreloaderColor(*selected, ParamName, Color);
}
