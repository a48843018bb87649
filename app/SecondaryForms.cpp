/*
 * Builds the program's small dialogs in code: each constructor places its controls at fixed pixel
 * positions, wires its buttons to modal results, fits the window's height to its lowest control
 * and then applies the texts of the current language file. Dialog-style windows share helpers that
 * centre them on the main window and focus the default button on each show. The update prompt
 * reads and writes the stored update settings through the settings dialog it is given. The
 * progress window serves the images batch through IConvertProgress and records Cancel in a flag,
 * and the result window reports a batch and can open its output folder.
 */
#include "app/SecondaryForms.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/AppSettings.h"
#include "app/FormBuilding.h"
#include "app/Languages.h"
#include "controls/BMSpinEdit.h"
#include "controls/QProgBar.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "navbar/nbGDIPlusAPI.h"
#include "navbar/nbGDIPlusClasses.h"
#include "platform/forms/ExtCtrls.h"
#include "shell/Shell.h"

const char16_t* const ProgramVersion = u"1.6";
const char16_t* const WebsiteAddress = u"https://www.varnelsoft.example/";

// The query carries the product number and the running version, appended as text to the site's
// address.
WideString UpdatePageAddress() {
    return WideString(WebsiteAddress) + u"update/update.php?productid=4&version=" + ProgramVersion;
}

namespace {

// A dialog's default button has the focus whenever the window opens, wherever the user left it
// the last time: Enter does what the window proposes, and a link or box is used only on purpose.
void FocusDefaultButton(TCustomForm& Form) {
    // Only the form's direct children are searched, so a default button inside a group box would
    // not be found; CanFocus skips a hidden or disabled one, and the first match wins.
    for (int i = 0; i < Form.ControlCount(); ++i)
        if (auto* button = dynamic_cast<TButton*>(Form.Controls(i)); button && button->Default() && button->CanFocus()) {
            Form.SetActiveControl(button);
            return;
        }
}

// The window's size is that of its client area: a window ends Margin below its lowest control,
// the margin it keeps above its first row, whatever frame the desktop draws round it.
void FitHeightToControls(TCustomForm& Form, int Margin) {
    int bottom = 0;
    // Hidden controls count too. In the result window the lowest edge is the picture's (146 + 48 =
    // 194), so with a margin of 16 the client height becomes 210.
    for (int i = 0; i < Form.ControlCount(); ++i) bottom = std::max(bottom, Form.Controls(i)->BoundsRect().Bottom);
    // The client width stays as SetBounds left it; only the height passed to Dialog is replaced.
    Form.SetClientSize(Form.ClientWidth(), bottom + Margin);
}

void Dialog(TCustomForm& Form, int Width, int Height) {
    Form.SetBorderStyle(TFormBorderStyle::bsDialog);
    Form.SetPosition(TPosition::poMainFormCenter);
    // The position is a placeholder: poMainFormCenter places the window when it is shown.
    Form.SetBounds(0, 0, Width, Height);
    // Capturing Form by reference assumes the handler never outlives the form it belongs to.
    Form.OnShow = [&Form](TObject*) { FocusDefaultButton(Form); };
}

// The program's picture (its icon, shipped beside the program) at Left, Top in a Size square. A
// picture that is missing or unreadable leaves the place empty: the window works without it.
TImage* AddProgramPicture(TCustomForm& Form, int Left, int Top, int Size) {
    auto* image = AddChild<TImage>(Form, Left, Top, Size, Size);
    image->SetStretch(true);
    image->SetProportional(true);
    image->SetCenter(true);
    const std::string file = GetResourcesFolder() + "flickwright.png";
    // The error_code overload keeps a missing or unreadable path from throwing; the picture is
    // loaded only when the file exists and GDI+ can decode it.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing) || !GDIPlusAvailable()) return image;
    try {
        TnbPNGImage picture;
        picture.LoadFromFile(file);
        image->Picture().SetGraphic(&picture);
    } catch (const std::exception&) {
        // A file that fails to load resets the graphic, so the place stays empty rather than
        // failing the window's construction.
        image->Picture().SetGraphic(nullptr);
    }
    return image;
}

}  // namespace

// ---- About

TFormAbout::TFormAbout(TComponent* Owner) : TUniForm(Owner) {
    Dialog(*this, 400, 160);
    LblTitle = AddChild<TUniLabel>(*this, 16, 16, 360, 20);
    LblVersion = AddChild<TUniLabel>(*this, 16, 44, 360, 20);
    // The maker has no web site or contact page to open: their rows are left out.
    LblWebsite = AddChild<TUniLabel>(*this, 16, 72, 100, 20);
    LblWebsiteURL = AddChild<TUniLabel>(*this, 120, 72, 260, 20);
    LblContactUs = AddChild<TUniLabel>(*this, 16, 100, 100, 20);
    LblContactUsURL = AddChild<TUniLabel>(*this, 120, 100, 260, 20);
    // The rows are still created, so any code that sets their captions keeps working while they
    // stay hidden.
    for (TUniLabel* row : {LblWebsite, LblWebsiteURL, LblContactUs, LblContactUsURL}) row->SetVisible(false);
    BtnOk = AddChild<TUniButton>(*this, 300, 90, 80, 26);
    ImgProgram = AddProgramPicture(*this, 16, 76, 64);
    BtnOk->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    BtnOk->SetDefault(true);
    BtnOk->SetCancel(true);
    // Run after every control is placed, so the measured height covers them all.
    FitHeightToControls(*this, 16);
    // Texts come from the language file chosen at the moment the form is made; a later change of
    // language must call ApplyLanguage again.
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
}

void TFormAbout::ApplyLanguage(const TLanguageFile& Language) {
    SetCaption(Language.Text(u"About"));
    LblTitle->SetCaption(Language.Text(u"Varnel Flickwright"));
    LblVersion->SetCaption(Language.Text(u"Version") + u" " + ProgramVersion);
    LblWebsite->SetCaption(Language.Text(u"Website") + u":");
    LblContactUs->SetCaption(Language.Text(u"Contact Us") + u":");
    BtnOk->SetCaption(Language.Text(u"OK"));
    // Called last, after every caption of this pass is set.
    AddControlHotKeys(*this);
}

// ---- Update settings and prompt

TFormCheckUpdate::TFormCheckUpdate(TComponent* Owner) : TUniForm(Owner) {
    Dialog(*this, 340, 170);
    GbxCheckUpdate = AddChild<TUniGroupBox>(*this, 8, 8, 324, 90);
    RdoCheckAuto = AddChild<TUniRadioButton>(*GbxCheckUpdate, 12, 22, 70, 20);
    SpinEditUpdateDays = AddChild<TBMSpinEdit>(*GbxCheckUpdate, 86, 20, 70, 22);
    LblDays = AddChild<TUniLabel>(*GbxCheckUpdate, 162, 24, 100, 20);
    RdoCheckManually = AddChild<TUniRadioButton>(*GbxCheckUpdate, 12, 54, 200, 20);
    // Whole days from 1 to 1000 in steps of one; the track bar is turned off.
    SpinEditUpdateDays->SetMinValue(1);
    SpinEditUpdateDays->SetMaxValue(1000);
    SpinEditUpdateDays->SetIncrement(1);
    SpinEditUpdateDays->SetPrecision(0);
    SpinEditUpdateDays->SetTrackBarEnabled(false);
    BtnOk = AddChild<TUniButton>(*this, 164, 110, 80, 26);
    BtnCancel = AddChild<TUniButton>(*this, 252, 110, 80, 26);
    BtnOk->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    BtnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    BtnOk->SetDefault(true);
    BtnCancel->SetCancel(true);
    FitHeightToControls(*this, 8);
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
}

void TFormCheckUpdate::ApplyLanguage(const TLanguageFile& Language) {
    SetCaption(Language.Text(u"Settings"));
    GbxCheckUpdate->SetCaption(Language.Text(u"Perform update check:"));
    RdoCheckAuto->SetCaption(Language.Text(u"Every"));
    LblDays->SetCaption(Language.Text(u"Day(s)."));
    RdoCheckManually->SetCaption(Language.Text(u"Manually"));
    BtnOk->SetCaption(Language.Text(u"OK"));
    BtnCancel->SetCaption(Language.Text(u"Cancel"));
    AddControlHotKeys(*this);
}

TFormUpdate::TFormUpdate(TComponent* Owner, TFormCheckUpdate& Settings) : TUniForm(Owner), Settings_(Settings) {
    Dialog(*this, 380, 150);
    LblUpdateInfo = AddChild<TUniLabel>(*this, 16, 16, 350, 20);
    LblUpdateQuery = AddChild<TUniLabel>(*this, 16, 44, 350, 20);
    // Wide enough for the longest caption of every language ("Einstellungen").
    BtnYes = AddChild<TUniButton>(*this, 76, 90, 92, 26);
    BtnNo = AddChild<TUniButton>(*this, 172, 90, 92, 26);
    BtnSetting = AddChild<TUniButton>(*this, 268, 90, 92, 26);
    BtnYes->OnClick = [this](TObject*) { BtnYesClick(); };
    BtnNo->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    BtnSetting->OnClick = [this](TObject*) { BtnSettingClick(); };
    BtnYes->SetDefault(true);
    BtnNo->SetCancel(true);
    FitHeightToControls(*this, 16);
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
}

void TFormUpdate::ApplyLanguage(const TLanguageFile& Language) {
    // The stored time of day is dropped, so a check made late on a day counts from that day's
    // start: stored 10.75 and today 13 give 3 days.
    const int64_t days = int64_t(std::floor(Date() - std::floor(ReadUpdateDate())));
    SetCaption(Language.Text(u"Check for Updates"));
    LblUpdateInfo->SetCaption(Language.Text(u"The last time you ran this check was") + u" " + W(std::to_string(days)) +
                              u" " + Language.Text(u"day(s) ago."));
    LblUpdateQuery->SetCaption(Language.Text(u"Would you like to check for updates now?"));
    BtnYes->SetCaption(Language.Text(u"Yes"));
    BtnNo->SetCaption(Language.Text(u"No"));
    BtnSetting->SetCaption(Language.Text(u"Settings"));
    AddControlHotKeys(*this);
}

void TFormUpdate::BtnYesClick() {
    ShellOpen(UpdatePageAddress());
    SetModalResult(mrOk);
}

void TFormUpdate::BtnSettingClick() {
    // The settings dialog is filled from the stored values on each open, so edits made in an
    // earlier, cancelled visit do not linger.
    const bool automatic = ReadAutoUpdate();
    Settings_.RdoCheckAuto->SetChecked(automatic);
    Settings_.RdoCheckManually->SetChecked(!automatic);
    Settings_.SpinEditUpdateDays->SetValue(ReadUpdateDays());
    // Only OK writes; Cancel leaves the stored settings as they were.
    if (Settings_.ShowModal() != mrOk) return;
    WriteAutoUpdate(Settings_.RdoCheckAuto->Checked());
    // The spin value is rounded to the nearest whole number before it is stored, so a stored 7.0
    // becomes 7.
    WriteUpdateDays(int32_t(std::lround(Settings_.SpinEditUpdateDays->Value())));
}

// ---- Conversion progress

TFormConvertProcessing::TFormConvertProcessing(TComponent* Owner, const TLanguageFile& Language) : TUniForm(Owner) {
    SetBorderStyle(TFormBorderStyle::bsToolWindow);
    // With no border icons the window has no close box; the Cancel button, or Esc through
    // SetCancel, is the only way to stop.
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    SetPosition(TPosition::poMainFormCenter);
    SetBounds(0, 0, 400, 170);
    lblConvertSingleFile = AddChild<TUniLabel>(*this, 12, 12, 300, 18);
    lblConvertSingleProcessing = AddChild<TUniLabel>(*this, 312, 12, 76, 18);
    pbConvertSingleFile = AddChild<TQProgressBar>(*this, 12, 32, 376, 16);
    lblConvertFiles = AddChild<TUniLabel>(*this, 12, 60, 300, 18);
    lblConvertFilesProcessing = AddChild<TUniLabel>(*this, 312, 60, 76, 18);
    pbConvertFiles = AddChild<TQProgressBar>(*this, 12, 80, 376, 16);
    btnCancel = AddChild<TUniButton>(*this, 308, 110, 80, 26);
    lblConvertSingleProcessing->SetAlignment(TAlignment::taRightJustify);
    lblConvertFilesProcessing->SetAlignment(TAlignment::taRightJustify);
    // The click only sets the flag; the batch sees it through Cancelled() after its
    // ProcessMessages calls let the click through.
    btnCancel->OnClick = [this](TObject*) { Cancelled_ = true; };
    btnCancel->SetCancel(true);
    FitHeightToControls(*this, 12);
    ApplyLanguage(Language);
}

void TFormConvertProcessing::ApplyLanguage(const TLanguageFile& Language) {
    SetCaption(Language.Text(u"GIF, BMP, PNG, JPG to SWF"));
    btnCancel->SetCaption(Language.Text(u"Cancel"));
    // Kept in a field because SetBatch rebuilds the batch label on every call.
    ConvertingFilesText = Language.Text(u"Converting Files");
    AddControlHotKeys(*this);
}

void TFormConvertProcessing::SetFileCaption(const WideString& Text) { lblConvertSingleFile->SetCaption(Text); }
void TFormConvertProcessing::SetFileCounter(const WideString& Text) { lblConvertSingleProcessing->SetCaption(Text); }
void TFormConvertProcessing::SetFileBar(int32_t Position, int32_t Maximum) {
    pbConvertSingleFile->SetMaximum(Maximum);
    pbConvertSingleFile->SetPosition(Position);
}
// Done 3 of Count 10 gives "Converting Files:", a bar at 3 of 10 and the counter "3/10".
void TFormConvertProcessing::SetBatch(int32_t Done, int32_t Count) {
    lblConvertFiles->SetCaption(ConvertingFilesText + u":");
    pbConvertFiles->SetMaximum(Count);
    pbConvertFiles->SetPosition(Done);
    lblConvertFilesProcessing->SetCaption(W(std::to_string(Done) + "/" + std::to_string(Count)));
}
void TFormConvertProcessing::ProcessMessages() { Application().ProcessMessages(); }

// ---- Result

TFormResult::TFormResult(TComponent* Owner) : TUniForm(Owner) {
    Dialog(*this, 420, 200);
    LblTitle = AddChild<TUniLabel>(*this, 16, 16, 388, 40);
    LblFolder = AddChild<TLinkLabel>(*this, 16, 64, 388, 40);
    ChkFolder = AddChild<TUniCheckBox>(*this, 16, 120, 250, 20);
    BtnClose = AddChild<TUniButton>(*this, 324, 150, 80, 26);
    ImgProgram = AddProgramPicture(*this, 16, 146, 48);
    LblTitle->SetWordWrap(true);
    LblFolder->SetWordWrap(true);
    LblFolder->OnClick = [this](TObject*) { LblFolderClick(); };
    BtnClose->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    BtnClose->SetDefault(true);
    BtnClose->SetCancel(true);
    FitHeightToControls(*this, 16);
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
    // ApplyLanguage leaves the folder link alone, so it is set here from ResultFolder, which is
    // still empty when the form is made.
    LblFolder->SetCaption(W(ResultFolder));
}

void TFormResult::ApplyLanguage(const TLanguageFile& Language) {
    SetCaption(Language.Text(u"Result"));
    FinishedText = Language.Text(u"Conversion Finished! Converted files are saved in the following directory:");
    SavedInText = Language.Text(u"Converted files are saved in the following directory:");
    CancelledText = Language.Text(u"Conversion cancelled after %d of %d files.");
    FailedText = Language.Text(u"Conversion finished; %d of %d files failed.");
    NothingWrittenText = Language.Text(u"Nothing was converted: no file was written.");
    // FinishedText is the title ShowBatchResult restores after each show, so a later plain
    // ShowResult shows it.
    LblTitle->SetCaption(FinishedText);
    ChkFolder->SetCaption(Language.Text(u"View converted files") + u".");
    BtnClose->SetCaption(Language.Text(u"Close"));
    AddControlHotKeys(*this);
}

void TFormResult::ShowResult(const std::string& Folder) {
    ResultFolder = Folder;
    LblFolder->SetCaption(W(Folder));
    LblFolder->SetVisible(true);
    ChkFolder->SetVisible(true);
    ShowModal();
    if (ChkFolder->Checked()) OpenFolderOrSay(W(ResultFolder));
}

void TFormResult::ShowBatchResult(const TBatchResult& Batch) {
    // The counts go into the texts in order; a translation that drops a "%d" only loses that number.
    const auto counts = [](WideString Text, std::initializer_list<int32_t> Values) {
        for (const int32_t value : Values)
            if (const size_t at = Text.find(u"%d"); at != WideString::npos) Text.replace(at, 2, W(std::to_string(value)));
        return Text;
    };
    const int32_t failed = int32_t(Batch.Errors.size());
    WideString status;
    // Cancellation takes precedence over failures; with neither, status stays empty and the plain
    // texts are used.
    if (Batch.Cancelled) status = counts(CancelledText, {Batch.Converted, Batch.Count});
    else if (failed > 0) status = counts(FailedText, {failed, Batch.Count});
    if (Batch.Written.empty()) {
        LblTitle->SetCaption(status.empty() ? NothingWrittenText : status + u" " + NothingWrittenText);
        // Clearing ResultFolder keeps a folder from an earlier batch from being offered while link
        // and box are hidden.
        ResultFolder.clear();
        LblFolder->SetVisible(false);
        ChkFolder->SetVisible(false);
        ShowModal();
        LblTitle->SetCaption(FinishedText);
        return;
    }
    // With a status, the shorter "saved in" text follows it so the window does not say the
    // conversion simply finished.
    LblTitle->SetCaption(status.empty() ? FinishedText : status + u" " + SavedInText);
    // ShowResult makes the link and box visible again after a batch that wrote nothing had hidden
    // them.
    ShowResult(Batch.ResultFolder);
    LblTitle->SetCaption(FinishedText);
}

void ShowBatchProblems(const TBatchResult& Batch, const TLanguageFile& Language) {
    if (Batch.Errors.empty() && Batch.Warnings.empty()) return;
    WideString text;
    // Errors come before warnings, each on its own line.
    for (const auto* lines : {&Batch.Errors, &Batch.Warnings})
        for (const WideString& line : *lines) {
            // A line gets a full stop unless it already ends in ".", "!" or "?": "cannot write
            // a.gif" becomes "cannot write a.gif.".
            const bool ended = !line.empty() && WideString(u".!?").find(line.back()) != WideString::npos;
            text += line + (ended ? u"" : u".") + u"\n";
        }
    // The icon is the error icon when any file failed, else the warning icon.
    MessageBox(text, Language.Text(u"Varnel Flickwright"), MB_OK | (Batch.Errors.empty() ? MB_ICONWARNING : MB_ICONERROR));
}

void TFormResult::LblFolderClick() { OpenFolderOrSay(W(ResultFolder)); }

bool OpenFolderOrSay(const WideString& Folder) {
    // Folder is captured by value because the message may run after this function has returned;
    // the language file is read when the message is shown.
    const auto say = [Folder] {
        const TLanguageFile language(GetLanguageFilePath());
        MessageBox(FillMarkers(language.Text(u"No program to open folders was found. The folder is %s"), {Folder}),
                   language.Text(u"Varnel Flickwright"), MB_OK | MB_ICONINFORMATION);
    };
    // The opener may take seconds to find that no program opens folders: the window goes on
    // meanwhile, and the message comes when it has ended.
    if (Shell().OpenWatched(Folder, [say](bool Opened) {
            // The message is queued to the application rather than shown from inside the opener's
            // callback.
            if (!Opened) Application().Queue(say);
        }))
        return true;
    // Reached when the folder could not be handed to any opener: the user is told at once.
    say();
    return false;
}

// ---- Processing

TFormProcessing::TFormProcessing(TComponent* Owner) : TUniForm(Owner) {
    SetBorderStyle(TFormBorderStyle::bsToolWindow);
    SetFormStyle(TFormStyle::fsStayOnTop);
    SetBounds(0, 0, 300, 120);
    LblProcessing = AddChild<TUniLabel>(*this, 12, 12, 276, 18);
    LblPercent = AddChild<TUniLabel>(*this, 12, 40, 276, 18);
    LblNumber = AddChild<TUniLabel>(*this, 12, 64, 276, 18);
    // Only the first label is shown; the percent and number labels start hidden.
    LblPercent->SetVisible(false);
    LblNumber->SetVisible(false);
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
}

void TFormProcessing::ApplyLanguage(const TLanguageFile& Language) {
    // Texts are read again on each language change, so whoever takes them from this form gets the
    // current language.
    Texts = ReadProgressTexts(Language);
    SetCaption(Language.Text(u"Processing") + u" ......");
    // The label repeats the window's caption, with its trailing dots, after the caption is set.
    LblProcessing->SetCaption(Caption());
}
