#include "app/MainForm.h"

#include "app/AppSettings.h"
#include "app/CaptureForm.h"
#include "app/FormBuilding.h"
#include "app/GIF2SWFBatch.h"
#include "app/GIF2SWFOptionControls.h"
#include "app/ImagesToSWF.h"
#include "app/Languages.h"
#include "app/MyShockwaveFlash.h"
#include "app/Project.h"
#include "app/SWF2GIFOptionControls.h"
#include "app/SWFToGIF.h"
#include "app/SecondaryForms.h"
#include "controls/BMSpinEdit.h"
#include "controls/ColorButtons.h"
#include "controls/UniComCtrls.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniMenus.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"
#include "imagecore/ieutils.h"
#include "imageio/iemio.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/vuridarmview.h"
#include "imageview/vuridarview.h"
#include "movie/SoundReader.h"
#include "navbar/nbNavBarCollns.h"
#include "shell/Shell.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>

namespace {

// Sections of the local help document: the two conversion modes, questions and answers, and its
// start, which stands for the program's home page.
const char* const ModeHelpSection = "conversion-mode";
const char* const FaqSection = "faq";
const char* const HomeSection = "about";

TUniMenuItem* AddMenuItem(TMenuItem& Parent, TComponent* Owner, std::function<void()> Click = nullptr) {
    auto* item = new TUniMenuItem(Owner);
    Parent.Add(item);
    if (Click) item->OnClick = [Click](TObject*) { Click(); };
    return item;
}

void AddSeparator(TMenuItem& Parent, TComponent* Owner) { AddMenuItem(Parent, Owner)->SetCaption(u"-"); }

// Gives each item of Menu an Alt key (see MarkHotKey). Sub-menus get their own keys; SkipChildren
// keeps its items' captions as they are.
void AddHotKeys(TMenuItem& Menu, const TMenuItem* SkipChildren) {
    std::u16string taken;
    for (int i = 0; i < Menu.Count(); ++i) {
        TMenuItem& item = *Menu.Items(i);
        if (item.IsLine()) continue;
        item.SetCaption(MarkHotKey(item.Caption(), taken));
        if (item.Count() > 0 && &item != SkipChildren) AddHotKeys(item, SkipChildren);
    }
}

// The menu bar's Alt keys, which the controls of the pages leave to it.
std::u16string MenuBarKeys(const TMenuItem& Bar) {
    std::u16string keys;
    for (int i = 0; i < Bar.Count(); ++i) {
        const WideString caption = Bar.Items(i)->Caption();
        for (size_t at = caption.find(u'&'); at != WideString::npos && at + 1 < caption.size(); at = caption.find(u'&', at + 2))
            if (caption[at + 1] != u'&') {
                keys += char16_t(std::towlower(wint_t(caption[at + 1])));
                break;
            }
    }
    return keys;
}

TUniButton* AddButton(TWinControl& Parent, int Left, int Top, int Width, std::function<void()> Click) {
    TUniButton* button = AddChild<TUniButton>(Parent, Left, Top, Width, 26);
    button->OnClick = [Click](TObject*) { Click(); };
    return button;
}

// Report view, whole-row selection, several items at once; columns "File" and "Path", the path
// as wide as the list leaves it. An item names a file, so its name is not edited in place.
void SetUpFileList(TUniListView& List) {
    List.SetReadOnly(true);
    List.SetViewStyle(TViewStyle::vsReport);
    List.SetRowSelect(true);
    List.SetMultiSelect(true);
    TListColumn* file = List.Columns().Add();
    file->SetCaption(u"File");
    file->SetWidth(180);
    TListColumn* path = List.Columns().Add();
    path->SetCaption(u"Path");
    path->SetAutoSize(true);
}

// The file lists and previews, and the option groups below them: short enough that the images
// page's options (the taller) end, with the margin below them, inside a maximised window on a
// 1366 x 768 screen under a desktop panel and a title bar.
constexpr int ListHeight = 192;
constexpr int OptionsTop = 66 + ListHeight + 8;

// A task page follows the window: the list and the preview share the width, half each, and take
// the height the options leave; the option group and the controls beside it (Convert, the mode
// help) move down with them. Down to the design size the design layout stands.
constexpr int Margin = 8, ListTop = 66, DesignListWidth = 360, DesignPreviewWidth = 364;

void LayOutPage(TWinControl& Page, TUniListView& List, TControl& Preview, TControl& Options,
                std::initializer_list<TControl*> BesideOptions) {
    const int room = Page.ClientWidth() - 3 * Margin;
    const int listWidth = std::max(DesignListWidth, room / 2);
    const int previewWidth = std::max(DesignPreviewWidth, room - listWidth);
    const int listHeight = std::max(ListHeight, Page.ClientHeight() - ListTop - 2 * Margin - Options.Height());
    List.SetBounds(Margin, ListTop, listWidth, listHeight);
    if (TListColumn* path = List.Columns().Items(1); path->Width() != listWidth - 184) path->SetWidth(listWidth - 184);
    Preview.SetBounds(2 * Margin + listWidth, ListTop, previewWidth, listHeight);
    const int moved = ListTop + listHeight + Margin - Options.Top();
    Options.SetTop(Options.Top() + moved);
    for (TControl* control : BesideOptions) control->SetTop(control->Top() + moved);
}

WideString ItemPath(const TListItem& Item) {
    return (Item.SubItems().empty() ? WideString() : Item.SubItems()[0]) + Item.Caption();
}

}  // namespace

TFormMain::TFormMain(TComponent* Owner) : TUniForm(Owner) {
    SetBounds(0, 0, 1024, 768);
    SetPosition(TPosition::poScreenCenter);
    // The program's picture, shipped beside it, marks its windows in the title bar and the task
    // bar; without it they show the desktop's picture for any window.
    Application().SetIconFile(GetResourcesFolder() + "flickwright.png");
    Font().SetName("Verdana");
    BuildMenus();
    BuildToolBar();
    BuildNavPane();
    BuildSWFPage();
    BuildGIFPage();

    FormAbout = std::make_unique<TFormAbout>(nullptr);
    FormProcessing = std::make_unique<TFormProcessing>(nullptr);
    FormCheckUpdate = std::make_unique<TFormCheckUpdate>(nullptr);
    FormUpdate = std::make_unique<TFormUpdate>(nullptr, *FormCheckUpdate);
    const TLanguageFile language(GetLanguageFilePath());
    FormConvertProcessing = std::make_unique<TFormConvertProcessing>(nullptr, language);
    FormResult = std::make_unique<TFormResult>(nullptr);
    FormPublishImage = std::make_unique<TFormPublishImage>(nullptr, language);

    UniFormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::BuildMenus() {
    mmMain = new TUniMainMenu(this);
    TMenuItem& top = *mmMain->Items();
    mnuProject = AddMenuItem(top, this);
    mnuNewProject = AddMenuItem(*mnuProject, this, [this] { mnuNewProjectClick(); });
    mnuOpenProject = AddMenuItem(*mnuProject, this, [this] { mnuOpenProjectClick(); });
    mnuSaveProjectAs = AddMenuItem(*mnuProject, this, [this] { mnuSaveProjectAsClick(); });
    AddSeparator(*mnuProject, this);
    mnuExit = AddMenuItem(*mnuProject, this, [this] { mnuExitClick(); });
    mnuNewProject->SetShortCut(ShortCut('N', ssCtrl));
    mnuOpenProject->SetShortCut(ShortCut('O', ssCtrl));
    mnuSaveProjectAs->SetShortCut(ShortCut('S', ssCtrl));
    mnuExit->SetShortCut(ShortCut('Q', ssCtrl));

    mnuTasks = AddMenuItem(top, this);
    mnuGIF2SWF = AddMenuItem(*mnuTasks, this, [this] { mnuGIF2SWFClick(); });
    mnuSWF2GIF = AddMenuItem(*mnuTasks, this, [this] { mnuSWF2GIFClick(); });

    mnuHelp = AddMenuItem(top, this);
    mnuLanguages = AddMenuItem(*mnuHelp, this);
    mnuUpdate = AddMenuItem(*mnuHelp, this, [this] { btnUpdateClick(); });
    mnuHelpDoc = AddMenuItem(*mnuHelp, this, [this] { btnHelpDocClick(); });
    mnuOnlineFaq = AddMenuItem(*mnuHelp, this, [this] { mnuOnlineFaqClick(); });
    mnuHomepage = AddMenuItem(*mnuHelp, this, [this] { mnuHomepageClick(); });
    mnuContactus = AddMenuItem(*mnuHelp, this, [this] { mnuContactusClick(); });
    // There is no contact page to open: the command is left out.
    mnuContactus->SetVisible(false);
    AddSeparator(*mnuHelp, this);
    mnuAbout = AddMenuItem(*mnuHelp, this, [this] { mnuAboutClick(); });
    mnuHelpDoc->SetShortCut(ShortCut(VK_F1, 0));
    SetMenu(mmMain);
}

void TFormMain::BuildSWFPage() {
    PnlSWF = AddChild<TUniPanel>(*this, 0, 34, 1024, 700);
    PnlSWF->SetAlign(TAlign::alClient);
    LblSWFCaption = AddChild<TUniLabel>(*PnlSWF, 8, 8, 400, 20);
    BtnAddSWF = AddButton(*PnlSWF, 8, 34, 90, [this] { BtnAddSWFClick(); });
    BtnRemoveSWF = AddButton(*PnlSWF, 104, 34, 90, [this] { BtnRemoveSWFClick(); });
    LvSWF = AddChild<TUniListView>(*PnlSWF, 8, 66, 360, ListHeight);
    SetUpFileList(*LvSWF);
    LvSWF->OnChange = [this](TObject*, TListItem*, TItemChange) { LvSWFChange(); };
    LvSWF->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) {
        if (Key != VK_DELETE || Shift != 0) return;
        BtnRemoveSWFClick();
        Key = 0;
    };
    PnlSWFMidRight = AddChild<TUniPanel>(*PnlSWF, 376, 66, 364, ListHeight);
    PnlSWFMidRight->OnResize = [this](TObject*) { PnlSWFMidRightResize(); };
    flashPlayerSWF = AddChild<TMyShockwaveFlash>(*PnlSWFMidRight, 0, 0, 364, ListHeight);
    flashPlayerSWF->SetAlign(TAlign::alClient);
    // The conversion mode's group ends as far inside the options' group as it stands from its sides.
    GbxSWF = AddChild<TUniGroupBox>(*PnlSWF, 8, OptionsTop, 520, 336);
    SWFOptions = std::make_unique<TSWF2GIFOptionControls>(*GbxSWF, W(GetUserOutputFolder()));
    SWFOptions->BtnBrowseFolderSWF->OnClick = [this](TObject*) { BtnBrowseFolderSWFClick(); };
    SWFOptions->BtnOpenFolderSWF->OnClick = [this](TObject*) { BtnOpenFolderSWFClick(); };
    BtnSWF2GIF = AddButton(*PnlSWF, 536, OptionsTop + 6, 180, [this] { BtnSWF2GIFClick(); });
    BtnSWF2GIF->SetHeight(32);
    // Made after Convert, so that Tab reaches it next.
    // On the row of the modes it explains.
    LblModeHelp = AddChild<TLinkLabel>(*PnlSWF, 536, OptionsTop + 301, 204, 20);
    LblModeHelp->OnClick = [this](TObject*) { LblModeHelpClick(); };
    PnlSWF->OnResize = [this](TObject*) { LayOutPage(*PnlSWF, *LvSWF, *PnlSWFMidRight, *GbxSWF, {BtnSWF2GIF, LblModeHelp}); };
}

void TFormMain::BuildGIFPage() {
    PnlGIF = AddChild<TUniPanel>(*this, 0, 34, 1024, 700);
    PnlGIF->SetAlign(TAlign::alClient);
    LblGIFCaption = AddChild<TUniLabel>(*PnlGIF, 8, 8, 400, 20);
    BtnAddGif = AddButton(*PnlGIF, 8, 34, 90, [this] { BtnAddGifClick(); });
    BtnRemoveGif = AddButton(*PnlGIF, 104, 34, 90, [this] { BtnRemoveGifClick(); });
    LvGIF = AddChild<TUniListView>(*PnlGIF, 8, 66, 360, ListHeight);
    SetUpFileList(*LvGIF);
    LvGIF->OnChange = [this](TObject*, TListItem*, TItemChange) { LvGIFChange(); };
    LvGIF->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) {
        if (Key != VK_DELETE || Shift != 0) return;
        BtnRemoveGifClick();
        Key = 0;
    };
    // The preview only shows: no wheel zoom, the arrow cursor, large images shrunk to fit.
    VuridArPreview = AddChild<TVuridArView>(*PnlGIF, 376, 66, 364, ListHeight);
    VuridArPreview->SetViewCursor(crArrow);
    VuridArPreview->MouseWheelParams().Action = 0;
    VuridArPreview->SetAutoShrink(true);
    VuridArPreview->SetZoomFilter(rfNone);
    VuridArPreview->OnDrawCanvas = [this](TObject*, TCanvas& Canvas, const TRect& Client) {
        PaintPreviewProblem(Canvas, Client);
    };
    PreviewTimer_ = std::make_unique<TTimer>();
    PreviewTimer_->SetEnabled(false);
    PreviewTimer_->OnTimer = [this](TObject*) { PreviewTimerTimer(); };
    ClearGIFPreview();
    GbxGif = AddChild<TUniGroupBox>(*PnlGIF, 8, OptionsTop, 520, 362);
    Templates_ = LoadPreloaderTemplates(GetPreloaderFolder());
    GifOptions = std::make_unique<TGIF2SWFOptionControls>(*GbxGif, Templates_, W(GetUserOutputFolder()));
    GifOptions->BtnBrowseSound->OnClick = [this](TObject*) { BtnBrowseSoundClick(); };
    GifOptions->BtnBrowseFolder->OnClick = [this](TObject*) { BtnBrowseFolderClick(); };
    GifOptions->BtnOpenFolder->OnClick = [this](TObject*) { BtnOpenFolderClick(); };
    BtnGif2SWF = AddButton(*PnlGIF, 536, OptionsTop + 6, 180, [this] { BtnGif2SWFClick(); });
    BtnGif2SWF->SetHeight(32);
    PnlGIF->OnResize = [this](TObject*) { LayOutPage(*PnlGIF, *LvGIF, *VuridArPreview, *GbxGif, {BtnGif2SWF}); };
}

void TFormMain::UniFormCreate() {
    FirstActivation_ = true;
    BuildLanguagesMenu();
    // The SWF-to-GIF page comes first.
    PnlGIF->Hide();
    PnlSWF->Show();
    flashPlayerSWF->SetScaleMode(0);
    flashPlayerSWF->SetMenu(false);
    flashPlayerSWF->SetMovie(u" ");
    ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
    ForceDirectories(GetUserOutputFolder());
    // The start-up project: the user's own first, else the one beside the program. A missing file
    // is skipped; a bad one is reported and the window keeps what was applied so far.
    const std::string userProject = GetUserDataFolder() + StartupProjectName;
    TProjectWindow project = ProjectWindow();
    const bool own = FileExists(userProject);
    if (!LoadProject(own ? userProject : GetProgramFile(StartupProjectName), project) && own)
        StartupProjectCut_ = userProject;
}

void TFormMain::Activate() {
    TUniForm::Activate();
    UniFormActivate();
}

void TFormMain::UniFormActivate() {
    if (!FirstActivation_) return;
    FirstActivation_ = false;
    // Made smaller, the window still shows every control of both pages (the menu's height is
    // known once the window is shown).
    // The controls below a list stand where they are with the list at its design height, and keep
    // the margin below them.
    int right = 0, bottom = 0;
    const std::pair<const TControl*, const TControl*> below[] = {
        {BtnSWF2GIF, LvSWF}, {LblModeHelp, LvSWF}, {GbxSWF, LvSWF}, {BtnGif2SWF, LvGIF}, {GbxGif, LvGIF}};
    for (const auto& [control, list] : below) {
        right = std::max(right, control->Left() + control->Width());
        bottom = std::max(bottom, control->Top() + control->Height() - (list->Height() - ListHeight));
    }
    right = std::max(right, 2 * Margin + DesignListWidth + DesignPreviewWidth);
    SetConstraints({PnlLeft->Width() + right + Margin, MenuHeight() + PnlSWF->Top() + bottom + Margin, 0, 0});
    SetWindowState(TWindowState::wsMaximized);
    if (UpdateReminderDue()) {
        WriteUpdateDate(Date());
        FormUpdate->ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
        FormUpdate->ShowModal();
    }
}

void TFormMain::BuildLanguagesMenu() {
    mnuLanguages->Clear();
    const std::string folder = GetLanguagesFolder();
    const std::string current = ExtractFileName(GetLanguageFilePath());
    for (const WideString& name : ListLanguages(folder)) {
        const std::string file = folder + A(name) + ".ini";
        TUniMenuItem* item = AddMenuItem(*mnuLanguages, this, [this, file] { SelectLanguage(file); });
        item->SetCaption(name);
        item->SetRadioItem(true);
        item->SetChecked(A(name) + ".ini" == current);
    }
}

void TFormMain::SelectLanguage(const std::string& FileName) {
    SaveLanguageSetting(FileName);
    const std::string current = ExtractFileName(FileName);
    for (int i = 0; i < mnuLanguages->Count(); ++i) {
        TMenuItem* item = mnuLanguages->Items(i);
        item->SetChecked(A(item->Caption()) + ".ini" == current);
    }
    const TLanguageFile language(FileName);
    ApplyLanguage(language);
    FormAbout->ApplyLanguage(language);
    FormProcessing->ApplyLanguage(language);
    FormCheckUpdate->ApplyLanguage(language);
    FormUpdate->ApplyLanguage(language);
    FormResult->ApplyLanguage(language);
    FormPublishImage->ApplyLanguage(language);
    FormConvertProcessing->ApplyLanguage(language);
}

void TFormMain::ApplyLanguage(const TLanguageFile& Language) {
    auto text = [&Language](const char16_t* key) { return Language.Text(key); };
    auto label = [&Language](const char16_t* key) { return Language.Text(key) + u":"; };
    SetCaption(text(u"Varnel Flickwright"));
    // The window system's own dialogs (file chooser, message box buttons) speak the same language,
    // and so do the checks of the file dialogs.
    SetToolkitLanguage(A(Language.Text(u"Locale", u"en")));
    TFileDialogTexts dialogTexts;
    dialogTexts.PathMissing = u"%s\n" + text(u"Path does not exist.") + u"\n" + text(u"Check the path and try again.");
    dialogTexts.FileMissing = u"%s\n" + text(u"File not found.") + u"\n" + text(u"Check the file name and try again.");
    dialogTexts.ReadOnlyFile =
        u"%s\n" + text(u"This file is set to read-only.") + u"\n" + text(u"Try again with a different file name.");
    dialogTexts.ReplaceFile = text(u"%s already exists.") + u"\n" + text(u"Do you want to replace it?");
    dialogTexts.SaveAs = text(u"Save As");
    SetFileDialogTexts(dialogTexts);
    mnuProject->SetCaption(text(u"Project"));
    mnuNewProject->SetCaption(text(u"New Project"));
    mnuOpenProject->SetCaption(text(u"Open Project"));
    mnuSaveProjectAs->SetCaption(text(u"Save Project"));
    mnuExit->SetCaption(text(u"Exit"));
    mnuTasks->SetCaption(text(u"Tasks"));
    mnuGIF2SWF->SetCaption(text(u"GIF, BMP, PNG, JPG to SWF"));
    mnuSWF2GIF->SetCaption(text(u"SWF to Animated GIF"));
    ApplyNavPaneLanguage(Language);
    mnuHelp->SetCaption(text(u"Help"));
    mnuLanguages->SetCaption(text(u"Languages"));
    mnuUpdate->SetCaption(text(u"Check for Updates"));
    mnuHelpDoc->SetCaption(text(u"Help Document"));
    mnuOnlineFaq->SetCaption(text(u"Online FAQ"));
    mnuHomepage->SetCaption(text(u"Homepage"));
    mnuContactus->SetCaption(text(u"Contact Us"));
    mnuAbout->SetCaption(text(u"About") + u" ...");
    // The project buttons show their image alone; the texts are their hints.
    btnNewProject->SetHint(text(u"New Project"));
    btnOpenProject->SetHint(text(u"Open Project"));
    btnSaveProjectAs->SetHint(text(u"Save Project"));
    btnHelpDoc->SetHint(text(u"Help Document"));
    btnUpdate->SetHint(text(u"Check for Updates"));
    btnHelpDoc->SetCaption(text(u"Help"));
    btnUpdate->SetCaption(text(u"Update"));

    LblSWFCaption->SetCaption(text(u"SWF to Animated GIF Converter"));
    LblGIFCaption->SetCaption(text(u"GIF, BMP, PNG, JPG to SWF Converter"));
    for (TUniButton* button : {BtnAddSWF, BtnAddGif}) button->SetCaption(text(u"Add"));
    for (TUniButton* button : {BtnRemoveSWF, BtnRemoveGif}) button->SetCaption(text(u"Remove"));
    for (TUniButton* button : {BtnSWF2GIF, BtnGif2SWF}) button->SetCaption(text(u"Convert"));
    LblModeHelp->SetCaption(text(u"What's the difference?"));
    for (TUniListView* list : {LvSWF, LvGIF}) {
        list->Columns().Items(0)->SetCaption(text(u"File"));
        list->Columns().Items(1)->SetCaption(text(u"Path"));
    }
    // The preview's reason for showing no image, in the new language.
    if (!PreviewProblem_.empty()) {
        PreviewPath_.clear();
        LvGIFChange();
    }

    TGIF2SWFOptionControls& gif = *GifOptions;
    GbxGif->SetCaption(text(u"Flash Options"));
    gif.ChkMovieURL->SetCaption(label(u"URL When Clicks"));
    gif.LblMovieTarget->SetCaption(label(u"Target"));
    gif.ChkMovieURLClickTAG->SetCaption(text(u"Use clickTAG"));
    // The keys keep their old spelling, which the language files share; the English texts do not.
    gif.ChkPreloader->SetCaption(Language.Text(u"Perloader", u"Preloader") + u":");
    gif.LblPlColor->SetCaption(label(u"Color"));
    gif.LblPlBgColor->SetCaption(label(u"Background Color"));
    // The colour palettes' entries, and their caption when torn off: the colour they choose.
    for (auto [button, caption] : {std::pair{gif.ColorPl, u"Color"}, std::pair{gif.ColorPlBg, u"Background Color"}}) {
        button->SetCaptionAutoColor(text(u"Automatic"));
        button->SetCaptionOtherColor(text(u"Other Colors..."));
        button->SetDropDownCaption(text(caption));
    }
    gif.ChkJPEGQuality->SetCaption(Language.Text(u"JPEG Quailty", u"JPEG Quality") + u":");
    gif.LblVersion->SetCaption(label(u"Version"));
    gif.LblGIFFramerate->SetCaption(label(u"Framerate"));
    gif.ChkLoop->SetCaption(label(u"Stop After Loop Times"));
    gif.ChkSound->SetCaption(label(u"Background Music"));
    gif.ChkSoundLoop->SetCaption(label(u"Stop After Loop Times"));
    gif.RdoGifSameFolder->SetCaption(text(u"Save to the same folder"));
    gif.RdoGifSpecifyFolder->SetCaption(label(u"Save to another folder"));
    gif.ChkCreateHtmlFile->SetCaption(text(u"Create HTML file"));
    for (TUniButton* button : {gif.BtnBrowseSound, gif.BtnBrowseFolder}) button->SetCaption(text(u"Browse"));
    gif.BtnOpenFolder->SetCaption(text(u"Open"));

    TSWF2GIFOptionControls& swf = *SWFOptions;
    GbxSWF->SetCaption(text(u"Image Options"));
    swf.ChkSWFFramerate->SetCaption(label(u"Framerate"));
    swf.RdoSWF2GIF->SetCaption(text(u"Convert to Animated GIF"));
    swf.LblDither->SetCaption(label(u"Dither"));
    swf.ChkLoopSWF->SetCaption(text(u"Stop After Loop Times"));
    swf.RdoSWF2Image->SetCaption(text(u"Convert to Image Series"));
    swf.LblImageFormat->SetCaption(label(u"Image Format"));
    swf.ChkMaxFrames->SetCaption(label(u"Maximum frames to convert"));
    swf.RdoSWFSameFolder->SetCaption(text(u"Save to the same folder"));
    swf.RdoSWFSpecifyFolder->SetCaption(label(u"Save to another folder"));
    swf.BtnBrowseFolderSWF->SetCaption(text(u"Browse"));
    swf.BtnOpenFolderSWF->SetCaption(text(u"Open"));
    swf.RdoConversionMode->SetCaption(text(u"Conversion Mode"));
    swf.RdoManual->SetCaption(text(u"Real Time Playing"));
    swf.RdoFrameByFrame->SetCaption(text(u"Frame by Frame"));
    AddHotKeys(*mmMain->Items(), mnuLanguages);
    // One page shows at a time: each has the letters the menu bar leaves, and its Convert, the
    // command the page is for, takes its letter before the options do.
    for (auto [page, convert] : {std::pair<TWinControl*, TUniButton*>{PnlSWF, BtnSWF2GIF}, {PnlGIF, BtnGif2SWF}}) {
        std::u16string taken = MenuBarKeys(*mmMain->Items());
        convert->SetCaption(MarkHotKey(convert->Caption(), taken));
        AddControlHotKeys(*page, taken);
    }
}

// ---- Pages

// The menu shows the page and selects its link in the pane, so that pane and page agree.
void TFormMain::mnuGIF2SWFClick() {
    NavGIF2SWFClick();
    NavMainGroup->SetSelectedLinkIndex(1);
}

void TFormMain::mnuSWF2GIFClick() {
    NavSWF2GIFClick();
    NavMainGroup->SetSelectedLinkIndex(0);
}

// ---- File lists

std::vector<std::string> TFormMain::ListFiles(TUniListView& List) {
    std::vector<std::string> files;
    for (int i = 0; i < List.Items().Count(); ++i) files.push_back(A(ItemPath(*List.Items().Item(i))));
    return files;
}

void TFormMain::AddFiles(TUniListView& List, const WideString& Filter, int FilterIndex) {
    if (Busy_) return;
    TOpenDialog dialog;
    dialog.SetFilter(Filter);
    dialog.SetFilterIndex(FilterIndex);
    dialog.SetOptions(dialog.Options() | ofAllowMultiSelect | ofFileMustExist);
    if (!dialog.Execute()) return;
    List.SetSelected(nullptr);
    TListItem* last = nullptr;
    for (const WideString& file : dialog.Files()) {
        last = List.Items().Add();
        last->SetCaption(W(ExtractFileName(A(file))));
        last->AddSubItem(W(ExtractFilePath(A(file))));
        Application().ProcessMessages();
    }
    if (last) List.SetSelected(last);
}

void TFormMain::RemoveSelected(TUniListView& List) {
    if (Busy_ || !List.Selected()) return;
    const int first = List.Selected()->Index();
    for (int i = List.Items().Count() - 1; i >= 0; --i)
        if (List.Items().Item(i)->Selected()) List.Items().Delete(i);
    const int count = List.Items().Count();
    if (count > 0) List.SetSelected(List.Items().Item(first < count ? first : count - 1));
}

void TFormMain::BtnAddGifClick() {
    const TLanguageFile language(GetLanguageFilePath());
    AddFiles(*LvGIF,
             language.Text(u"GIF Image") + u" (*.gif)|*.gif|" + language.Text(u"Image Files") +
                 u" (*.bmp,*.jpeg,*.jpg,*.gif,*.png)|*.bmp;*.jpeg;*.jpg;*.gif;*.png;",
             2);
}

void TFormMain::BtnAddSWFClick() {
    AddFiles(*LvSWF, TLanguageFile(GetLanguageFilePath()).Text(u"Flash SWF") + u" (*.swf)|*.swf", 1);
}

void TFormMain::BtnRemoveGifClick() {
    RemoveSelected(*LvGIF);
    if (LvGIF->Items().Count() == 0) ClearGIFPreview();
}

void TFormMain::BtnRemoveSWFClick() {
    RemoveSelected(*LvSWF);
    if (LvSWF->Items().Count() == 0) flashPlayerSWF->SetMovie(u" ");
}

void TFormMain::LvGIFChange() {
    if (!LvGIF->Selected()) return;
    // A project adds its files selected, each a change after which the first selected file is
    // still the one shown: it is not read again (once for every file of the project).
    const WideString path = ItemPath(*LvGIF->Selected());
    if (path == PreviewPath_) return;
    StopPreviewAnimation();
    PreviewPath_ = path;
    // Loaded through the preview's own I/O component as what the file holds. A file that cannot
    // be read, or one that is gone, leaves the preview empty but for the reason, in the words the
    // conversion will use for it. The list changes while a project loads, which a file that
    // fails here must not end.
    const TProgressTexts texts = ReadProgressTexts(TLanguageFile(GetLanguageFilePath()));
    WideString problem;
    try {
        problem = ShowGIFPreview(path, texts);
    } catch (const std::exception&) {
        problem = texts.UnreadableImage;
    }
    if (problem.empty()) return;
    ClearGIFPreview();
    PreviewPath_ = path;
    PreviewProblem_ = W(ExtractFileName(A(path))) + u": " + problem;
    VuridArPreview->Invalidate();
}

// Blank, not merely cleared: a view that never held an image paints black.
void TFormMain::ClearGIFPreview() {
    StopPreviewAnimation();
    VuridArPreview->MakeBlank();
    PreviewPath_.clear();
    PreviewProblem_.clear();
}

WideString TFormMain::ShowGIFPreview(const WideString& path, const TProgressTexts& Texts) {
    PreviewProblem_.clear();
    const WideString problem = ImageFileProblem(A(path), Texts);
    if (!problem.empty()) return problem;
    TVuridArIO& io = VuridArPreview->GetIO();
    const int32_t kind = ImageKindFromContent(A(path));
    // Upright as the movie shows it.
    io.IOParams().JPEGEnableAdjustOrientation = true;
    io.LoadFromFileFormat(path, ImageFormatIdOfKind(kind));
    if (io.Aborting()) return Texts.UnreadableImage;
    // An animated GIF plays: its frames come composed, each shown for its own delay.
    if (kind != 2) return {};
    auto frames = std::make_unique<TVuridArMView>();
    frames->GetMIO().LoadFromFileGIF(path);
    if (frames->GetMIO().AbortFlag || frames->GetImageCount() < 2) return {};
    PreviewFrames_ = std::move(frames);
    ShowPreviewFrame(0);
    return {};
}

// The reason a file shows no image, word-wrapped and centred in the preview's place.
void TFormMain::PaintPreviewProblem(TCanvas& Canvas, const TRect& Client) {
    if (PreviewProblem_.empty()) return;
    Canvas.Font().Assign(Font());
    Canvas.Font().SetColor(clWindowText);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const uint32_t flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    const TRect area = Rect(Client.Left + 8, Client.Top + 8, Client.Right - 8, Client.Bottom - 8);
    TRect text = area;
    DrawControlText(Canvas, PreviewProblem_, text, flags | DT_CALCRECT);
    const int top = area.Top + std::max(0, (area.Height() - text.Height()) / 2);
    text = Rect(area.Left, top, area.Right, area.Bottom);
    DrawControlText(Canvas, PreviewProblem_, text, flags);
}

int32_t TFormMain::PreviewFrameCount() const { return PreviewFrames_ ? PreviewFrames_->GetImageCount() : 0; }

void TFormMain::ShowPreviewFrame(int32_t Index) {
    PreviewFrame_ = Index;
    if (TIEBitmap* frame = PreviewFrames_->GetBitmap(Index)) {
        VuridArPreview->GetIEBitmap()->Assign(frame);
        PreviewFrames_->ReleaseBitmap(Index);
        VuridArPreview->Update();
    }
    // GIF players show a frame without a delay for a tenth of a second.
    const int32_t delay = PreviewFrames_->GetImageDelay(Index);
    PreviewTimer_->SetInterval(uint32_t(delay >= 20 ? delay : 100));
    PreviewTimer_->SetEnabled(true);
}

void TFormMain::PreviewTimerTimer() {
    PreviewTimer_->SetEnabled(false);
    if (PreviewFrameCount() < 2) return;
    ShowPreviewFrame((PreviewFrame_ + 1) % PreviewFrameCount());
}

void TFormMain::StopPreviewAnimation() {
    PreviewTimer_->SetEnabled(false);
    PreviewFrames_.reset();
    PreviewFrame_ = 0;
}

void TFormMain::LvSWFChange() {
    // As for the images: the movie playing already is not loaded and started again.
    if (LvSWF->Selected() && ItemPath(*LvSWF->Selected()) != flashPlayerSWF->Movie())
        flashPlayerSWF->SetMovie(ItemPath(*LvSWF->Selected()));
}

void TFormMain::PnlSWFMidRightResize() { flashPlayerSWF->CreateWnd(); }

// ---- Option buttons

void TFormMain::BtnBrowseSoundClick() {
    const TLanguageFile language(GetLanguageFilePath());
    TOpenDialog dialog;
    dialog.SetFilter(language.Text(u"Audio Files") + u" (*.mp3,*.wav)|*.mp3;*.wav;|" + language.Text(u"All Files") +
                     u" (*.*)|*.*");
    dialog.SetInitialDir(W(GetResourcesFolder()));
    dialog.SetOptions(dialog.Options() | ofHideReadOnly | ofFileMustExist);
    if (!dialog.Execute()) return;
    if (IsSupportedSoundFile(A(dialog.FileName())))
        GifOptions->EditSoundFile->SetText(dialog.FileName());
    else
        MessageBox(language.Text(u"This sound format is not supported."),
                   Caption(), MB_OK | MB_ICONERROR);
}

namespace {

void BrowseFolder(TUniEdit& Edit) {
    WideString folder = Edit.Text();
    if (SelectDirectory(TLanguageFile(GetLanguageFilePath()).Text(u"Browse") + u":", u"", folder))
        Edit.SetText(folder);
}

// A typed folder that is not there (yet) is named with the system's reason instead of opening
// nothing.
void OpenFolder(const TUniEdit& Edit) {
    const WideString folder = WideTrim(Edit.Text());
    if (folder.empty()) return;
    if (DirectoryExists(folder)) {
        OpenFolderOrSay(folder);
        return;
    }
    std::error_code ignored;
    const int code = std::filesystem::exists(A(folder), ignored) ? ENOTDIR : ENOENT;
    const TLanguageFile language(GetLanguageFilePath());
    MessageBox(language.Text(u"Error") + u": " + folder + u": " + SystemErrorReason(code, language),
               language.Text(u"Varnel Flickwright"), MB_OK | MB_ICONERROR);
}

}  // namespace

void TFormMain::BtnBrowseFolderClick() { BrowseFolder(*GifOptions->EditOutputFolder); }
void TFormMain::BtnOpenFolderClick() { OpenFolder(*GifOptions->EditOutputFolder); }
void TFormMain::BtnBrowseFolderSWFClick() { BrowseFolder(*SWFOptions->EditSWFOutputFolder); }
void TFormMain::BtnOpenFolderSWFClick() { OpenFolder(*SWFOptions->EditSWFOutputFolder); }

// ---- Help and web pages

namespace {

// Opens a section of the local help document of the window's language, as a file address with
// its anchor; a missing document is reported by name.
void OpenHelpSection(const char* Section) {
    const std::string help = GetHelpFile(GetLanguageFilePath());
    if (!FileExists(help)) {
        ShowMissingFile(help);
        return;
    }
    ShellOpen(W(FileAddress(help) + "#" + Section));
}

}  // namespace

void TFormMain::LblModeHelpClick() { OpenHelpSection(ModeHelpSection); }
void TFormMain::mnuOnlineFaqClick() { OpenHelpSection(FaqSection); }
void TFormMain::mnuHomepageClick() { OpenHelpSection(HomeSection); }
// Left out of the menu: there is no contact page.
void TFormMain::mnuContactusClick() {}
void TFormMain::btnHelpDocClick() {
    const std::string help = GetHelpFile(GetLanguageFilePath());
    if (FileExists(help)) ShellOpen(W(help));
    else ShowMissingFile(help);
}

void TFormMain::btnUpdateClick() {
    WriteUpdateDate(Date());
    FormUpdate->ApplyLanguage(TLanguageFile(GetLanguageFilePath()));
    FormUpdate->ShowModal();
}

void TFormMain::mnuAboutClick() { FormAbout->ShowModal(); }
void TFormMain::mnuExitClick() { Close(); }

namespace {

// Copies File to the first free name "<name>-kept[-N]<ext>" beside it (a project file so named
// still opens with Open Project); false with the system's reason in Error.
bool KeepCopyBeside(const std::string& File, std::string& Kept, std::string& Error) {
    namespace fs = std::filesystem;
    const std::string base = ChangeFileExt(File, ""), ext = ExtractFileExt(File);
    std::error_code code;
    for (int n = 1; n <= 1000; ++n) {
        Kept = base + "-kept" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ext;
        if (fs::copy_file(File, Kept, fs::copy_options::none, code)) return true;
        if (code != std::errc::file_exists) {
            // The copy made the file and failed part-way (a full disk): what it holds is not
            // the project, so it does not stay under a name that looks complete.
            std::error_code ignored;
            fs::remove(Kept, ignored);
            break;
        }
    }
    Error = A(SystemErrorReason(code ? code.value() : EEXIST));
    Kept.clear();
    return false;
}

}  // namespace

bool TFormMain::CloseQuery() {
    if (Busy_ || !TUniForm::CloseQuery()) return false;
    TProjectWindow project = ProjectWindow();
    std::string error;
    // The copy is made once, even when the save then fails and the user tries again.
    if (!StartupProjectCut_.empty() && KeepCopyBeside(StartupProjectCut_, StartupProjectKept_, error))
        StartupProjectCut_.clear();
    // The data folder is made again, as at start-up; when it cannot be made (a home that cannot
    // be written), its reason is the one to give, not that of the file then not opened in it.
    int unmade = 0;
    const std::string dataFolder = GetUserDataFolder(&unmade);
    if (error.empty() && unmade != 0) error = A(SystemErrorReason(unmade));
    const bool saved = error.empty() && StartupProjectCut_.empty() &&
                       SaveProject(dataFolder + StartupProjectName, project, &error);
    const TLanguageFile language(GetLanguageFilePath());
    if (saved) {
        if (!StartupProjectKept_.empty())
            MessageBox(FillMarkers(language.Text(u"Your start-up project did not load whole; the file is kept as %s"),
                                   {W(StartupProjectKept_)}),
                       language.Text(u"Varnel Flickwright"), MB_OK | MB_ICONINFORMATION);
        StartupProjectKept_.clear();
        return true;
    }
    return MessageBox(language.Text(u"Your file lists and options could not be kept for the next start") + u" (" +
                          W(error) + u").\n" + language.Text(u"Do you want to quit anyway?"),
                      language.Text(u"Varnel Flickwright"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// ---- Project commands

TProjectWindow TFormMain::ProjectWindow() {
    return {*GifOptions, *SWFOptions, *LvGIF, *LvSWF, W(GetUserOutputFolder())};
}

void TFormMain::mnuNewProjectClick() {
    if (Busy_) return;
    const std::string defaults = GetProgramFile(DefaultProjectName);
    if (!FileExists(defaults)) {
        ShowMissingFile(defaults);
        return;
    }
    TProjectWindow project = ProjectWindow();
    NewProject(project, ExtractFilePath(defaults));
    // The previews show nothing of a list that New Project emptied.
    if (LvGIF->Items().Count() == 0) ClearGIFPreview();
    if (LvSWF->Items().Count() == 0) flashPlayerSWF->SetMovie(u" ");
}

void TFormMain::mnuOpenProjectClick() {
    if (Busy_) return;
    TProjectWindow project = ProjectWindow();
    OpenProject(project);
}

void TFormMain::mnuSaveProjectAsClick() {
    if (Busy_) return;
    TProjectWindow project = ProjectWindow();
    SaveProjectAs(project);
}

// ---- Conversion

void TFormMain::RunBatch(const std::function<void()>& Batch) {
    Busy_ = true;
    SetEnabled(false);
    struct Restore {
        TFormMain& Form;
        ~Restore() {
            Form.SetEnabled(true);
            Form.Busy_ = false;
        }
    } restore{*this};
    Batch();
}

void TFormMain::BtnGif2SWFClick() {
    if (Busy_) return;
    const std::vector<std::string> files = ListFiles(*LvGIF);
    if (files.empty()) return;
    TGIF2SWFOption option;
    GifOptions->FillGIF2SWFOption(option);
    // The option record leaves out a background sound whose file is not there. One the user asked
    // for by name is kept, so that the batch says it was not found, as it says a sound cannot be
    // used, instead of making every movie silent without a word.
    if (GifOptions->ChkSound->Checked() && !option.StrBgSound.empty()) option.bBgSound = true;
    RunBatch([&] {
        const TLanguageFile language(GetLanguageFilePath());
        RunGIF2SWFBatch(files, option, {FormConvertProcessing, *FormResult}, language, FormProcessing->Texts,
                        GetPreloaderFolder());
    });
}

void TFormMain::BtnSWF2GIFClick() {
    if (Busy_) return;
    const std::vector<std::string> files = ListFiles(*LvSWF);
    if (files.empty()) return;
    TSWF2GIFOption option;
    SWFOptions->FillSWF2GIFOption(option);
    RunBatch([&] {
        const TLanguageFile language(GetLanguageFilePath());
        RunSWF2GIFBatch(files, option, FormPublishImage, *FormResult, language);
    });
}
