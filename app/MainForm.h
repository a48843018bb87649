// The main window: the two task pages (images to SWF, SWF to GIF) with their file lists,
// previews and option controls, the menus (project, tasks, help with the Languages menu) and the
// secondary windows it opens.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Preloader.h"
#include "controls/UniForms.h"

class TUniMainMenu;
class TUniMenuItem;
class TMenuItem;
class TUniPanel;
class TToolBar;
class TUniToolButton;
class TUniLabel;
class TLinkLabel;
class TUniButton;
class TUniGroupBox;
class TUniListView;
class TVuridArView;
class TMyShockwaveFlash;
class TGIF2SWFOptionControls;
class TSWF2GIFOptionControls;
class TLanguageFile;
class TFormAbout;
class TFormProcessing;
class TFormCheckUpdate;
class TFormUpdate;
class TFormConvertProcessing;
class TFormResult;
class TFormPublishImage;
class TImageList;
class TTimer;
class TVuridArMView;
class TnbNavBar;
class TnbNavBarGroup;
class TnbNavBarItem;
struct TProjectWindow;
struct TProgressTexts;
class TCanvas;
struct TRect;

class TFormMain : public TUniForm {
public:
    explicit TFormMain(TComponent* Owner = nullptr);
    ~TFormMain() override;

    void UniFormCreate();
    void UniFormActivate();
    // Re-captions this window and every secondary window from Language.
    void ApplyLanguage(const TLanguageFile& Language);
    // Stores the choice and applies it.
    void SelectLanguage(const std::string& FileName);

    void mnuGIF2SWFClick();
    void mnuSWF2GIFClick();
    // The left pane's two links: each shows its task page.
    void NavSWF2GIFClick();
    void NavGIF2SWFClick();
    void BtnAddGifClick();
    void BtnRemoveGifClick();
    void LvGIFChange();
    // Shows the next frame of an animated GIF in the preview; its timer calls it after each
    // frame's delay.
    void PreviewTimerTimer();
    void BtnAddSWFClick();
    void BtnRemoveSWFClick();
    void LvSWFChange();
    void PnlSWFMidRightResize();
    void BtnBrowseSoundClick();
    void BtnBrowseFolderClick();
    void BtnOpenFolderClick();
    void BtnBrowseFolderSWFClick();
    void BtnOpenFolderSWFClick();
    void LblModeHelpClick();
    void btnUpdateClick();
    void btnHelpDocClick();
    void mnuOnlineFaqClick();
    void mnuHomepageClick();
    void mnuContactusClick();
    void mnuAboutClick();
    void mnuExitClick();
    // Convert the images of LvGIF / the movies of LvSWF; the window takes no input while a batch
    // runs.
    void BtnGif2SWFClick();
    void BtnSWF2GIFClick();
    // The project commands; none starts while a batch runs.
    void mnuNewProjectClick();
    void mnuOpenProjectClick();
    void mnuSaveProjectAsClick();

    // The full paths of a list's items, in list order.
    static std::vector<std::string> ListFiles(TUniListView& List);
    // True while a batch runs.
    bool Busy() const { return Busy_; }
    // Closing keeps both lists and every option as the user's start-up project, so the next start
    // shows them again; when that cannot be written the user is asked whether to quit anyway.
    // A start-up project of the user's that did not load whole is first copied beside itself,
    // and the user is told where, so what the window could not show is not lost. Nothing closes
    // while a batch runs.
    bool CloseQuery() override;

    TUniMainMenu* mmMain;
    TUniMenuItem *mnuProject, *mnuNewProject, *mnuOpenProject, *mnuSaveProjectAs, *mnuExit;
    TUniMenuItem *mnuTasks, *mnuGIF2SWF, *mnuSWF2GIF;
    TUniMenuItem *mnuHelp, *mnuLanguages, *mnuUpdate, *mnuHelpDoc, *mnuOnlineFaq, *mnuHomepage, *mnuContactus,
        *mnuAbout;
    TToolBar* ToolBarMain;
    TUniToolButton *btnNewProject, *btnOpenProject, *btnSaveProjectAs, *btnUpdate, *btnHelpDoc;
    // The tool buttons' 24 x 24 pictures, in the order of the buttons.
    TImageList* ToolImages;

    // The left pane: a navigation bar with one group whose two links switch the task pages.
    TUniPanel* PnlLeft;
    TnbNavBar* NavMain;
    TnbNavBarGroup* NavMainGroup;
    TnbNavBarItem *NavSWF2GIF, *NavGIF2SWF;
    TImageList* NavImages;

    TUniPanel* PnlSWF;
    TUniLabel* LblSWFCaption;
    TUniButton *BtnAddSWF, *BtnRemoveSWF, *BtnSWF2GIF;
    TUniListView* LvSWF;
    TUniPanel* PnlSWFMidRight;
    TMyShockwaveFlash* flashPlayerSWF;
    TUniGroupBox* GbxSWF;
    TLinkLabel* LblModeHelp;

    TUniPanel* PnlGIF;
    TUniLabel* LblGIFCaption;
    TUniButton *BtnAddGif, *BtnRemoveGif, *BtnGif2SWF;
    TUniListView* LvGIF;
    TVuridArView* VuridArPreview;
    // The frames an animated GIF's preview plays (0 for a still image) and the one shown.
    int32_t PreviewFrameCount() const;
    int32_t PreviewFrame() const { return PreviewFrame_; }
    // Why the preview shows no image of the selected file, as the conversion would say it (the
    // file's name, then the reason); the preview shows this text in its place. Empty otherwise.
    const WideString& PreviewProblem() const { return PreviewProblem_; }
    TUniGroupBox* GbxGif;

    std::unique_ptr<TGIF2SWFOptionControls> GifOptions;
    std::unique_ptr<TSWF2GIFOptionControls> SWFOptions;

    // The secondary windows, created with the main window.
    std::unique_ptr<TFormAbout> FormAbout;
    std::unique_ptr<TFormProcessing> FormProcessing;
    std::unique_ptr<TFormCheckUpdate> FormCheckUpdate;
    std::unique_ptr<TFormUpdate> FormUpdate;
    std::unique_ptr<TFormConvertProcessing> FormConvertProcessing;
    std::unique_ptr<TFormResult> FormResult;
    // The capture window of the SWF-to-GIF batch; each batch ends by closing and clearing it.
    std::unique_ptr<TFormPublishImage> FormPublishImage;

protected:
    void Activate() override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildNavPane();
    void ApplyNavPaneLanguage(const TLanguageFile& Language);
    void BuildGIFPage();
    void BuildSWFPage();
    void BuildLanguagesMenu();
    void AddFiles(TUniListView& List, const WideString& Filter, int FilterIndex);
    void RemoveSelected(TUniListView& List);
    // The lists and option controls a project file holds.
    TProjectWindow ProjectWindow();
    // Runs Batch with the window disabled and Busy() true; a batch pumps messages, so no second
    // batch, list edit or project load can start under it.
    void RunBatch(const std::function<void()>& Batch);

    // Stops an animation in the preview and forgets its frames.
    void StopPreviewAnimation();
    // Shows the file in the images page's preview; returns why it cannot (empty when it can), and
    // raises what its reading raises.
    WideString ShowGIFPreview(const WideString& path, const TProgressTexts& Texts);
    // Empties the images page's preview.
    void ClearGIFPreview();
    void ShowPreviewFrame(int32_t Index);
    void PaintPreviewProblem(TCanvas& Canvas, const TRect& Client);

    std::vector<std::unique_ptr<TPreloaderTemplate>> Templates_;
    // The frames of the animated GIF the preview plays (none for a still image), the timer that
    // steps through them and the frame shown.
    std::unique_ptr<TVuridArMView> PreviewFrames_;
    std::unique_ptr<TTimer> PreviewTimer_;
    int32_t PreviewFrame_ = 0;
    // The file the images page's preview was last given, empty when it shows none.
    WideString PreviewPath_;
    WideString PreviewProblem_;
    bool FirstActivation_ = true;
    bool Busy_ = false;
    // The user's start-up project whose load ended early, until a copy of it is made at close;
    // that copy's name, until the user is told of it.
    std::string StartupProjectCut_, StartupProjectKept_;
};
