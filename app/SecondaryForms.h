// The small windows around the main window: about, the update prompt and its settings, the
// progress window of the images-to-SWF batch, the result window and the processing window that
// only supplies shared texts. Each applies its texts from a language file when it is created and
// again when the language changes.
#pragma once
#include <cstdint>
#include <string>

#include "app/ImagesToSWF.h"
#include "controls/UniForms.h"

class TImage;
class TUniLabel;
class TLinkLabel;
class TUniButton;
class TUniCheckBox;
class TUniRadioButton;
class TUniGroupBox;
class TBMSpinEdit;
class TQProgressBar;
class TLanguageFile;

// The maker's web site, of which only the update page is opened: it ends in "update/update.php"
// with the product and version.
extern const char16_t* const ProgramVersion;
extern const char16_t* const WebsiteAddress;
WideString UpdatePageAddress();

// Opens Folder with the desktop's folder program; where there is none, says so and names the
// folder, so that the user can open it another way (at once when there is no opener, else once the
// opener has ended without a program). False when it could not be handed to an opener.
bool OpenFolderOrSay(const WideString& Folder);

class TFormAbout : public TUniForm {
public:
    explicit TFormAbout(TComponent* Owner = nullptr);
    void ApplyLanguage(const TLanguageFile& Language);
    TUniLabel *LblTitle, *LblVersion, *LblWebsite, *LblWebsiteURL, *LblContactUs, *LblContactUsURL;
    TUniButton* BtnOk;
    TImage* ImgProgram;
};

class TFormCheckUpdate : public TUniForm {
public:
    explicit TFormCheckUpdate(TComponent* Owner = nullptr);
    void ApplyLanguage(const TLanguageFile& Language);
    TUniGroupBox* GbxCheckUpdate;
    TUniRadioButton *RdoCheckAuto, *RdoCheckManually;
    TBMSpinEdit* SpinEditUpdateDays;
    TUniLabel* LblDays;
    TUniButton *BtnOk, *BtnCancel;
};

class TFormUpdate : public TUniForm {
public:
    // Settings is the dialog BtnSetting shows.
    TFormUpdate(TComponent* Owner, TFormCheckUpdate& Settings);
    // The information label counts the days since the stored "UpdateDate".
    void ApplyLanguage(const TLanguageFile& Language);
    // Opens the update page with the shell; the dialog closes with OK.
    void BtnYesClick();
    // Shows the settings dialog with the stored values; OK stores them.
    void BtnSettingClick();
    TUniLabel *LblUpdateInfo, *LblUpdateQuery;
    TUniButton *BtnYes, *BtnNo, *BtnSetting;

private:
    TFormCheckUpdate& Settings_;
};

// The batch's progress window; the batch reads Cancel through it.
class TFormConvertProcessing : public TUniForm, public IConvertProgress {
public:
    explicit TFormConvertProcessing(TComponent* Owner, const TLanguageFile& Language);
    void ApplyLanguage(const TLanguageFile& Language);
    bool Cancelled_ = false;

    void SetFileCaption(const WideString& Text) override;
    void SetFileCounter(const WideString& Text) override;
    void SetFileBar(int32_t Position, int32_t Maximum) override;
    void SetBatch(int32_t Done, int32_t Count) override;
    void ProcessMessages() override;
    bool Cancelled() override { return Cancelled_; }

    TUniLabel *lblConvertSingleFile, *lblConvertSingleProcessing, *lblConvertFiles, *lblConvertFilesProcessing;
    TQProgressBar *pbConvertSingleFile, *pbConvertFiles;
    TUniButton* btnCancel;
    WideString ConvertingFilesText = u"Converting Files";
};

// One message box for the files of a batch that failed and those written with a warning, failures
// first, each line a sentence; nothing when every file went well.
void ShowBatchProblems(const TBatchResult& Batch, const TLanguageFile& Language);

class TFormResult : public TUniForm {
public:
    explicit TFormResult(TComponent* Owner = nullptr);
    void ApplyLanguage(const TLanguageFile& Language);
    // Shows Folder, waits for the window to close and opens the folder when ChkFolder is checked.
    void ShowResult(const std::string& Folder);
    // Says how the batch ended (finished, cancelled after N of M files, N of M failed, nothing
    // written), then shows the folder as ShowResult does; without output there is no folder.
    void ShowBatchResult(const TBatchResult& Batch);
    void LblFolderClick();
    TUniLabel* LblTitle;
    TLinkLabel* LblFolder;
    TUniCheckBox* ChkFolder;
    TUniButton* BtnClose;
    TImage* ImgProgram;
    std::string ResultFolder;

private:
    WideString FinishedText, SavedInText, CancelledText, FailedText, NothingWrittenText;
};

// Created and localised but never shown: supplies the shared progress texts.
class TFormProcessing : public TUniForm {
public:
    explicit TFormProcessing(TComponent* Owner = nullptr);
    void ApplyLanguage(const TLanguageFile& Language);
    TUniLabel *LblProcessing, *LblPercent, *LblNumber;
    TProgressTexts Texts;
};
