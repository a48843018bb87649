// The main window: first start, the task pages, the file lists, the language switch, the update
// reminder, both batches run from the window and the project commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sys/stat.h>

#include "app/AppSettings.h"
#include "app/CaptureForm.h"
#include "app/GIF2SWFOptionControls.h"
#include "app/Languages.h"
#include "app/FormBuilding.h"
#include "app/MainForm.h"
#include "app/MyShockwaveFlash.h"
#include "app/Project.h"
#include "app/SWF2GIFOptionControls.h"
#include "app/SecondaryForms.h"
#include "forms/tests/LayoutCheck.h"
#include "controls/BMSpinEdit.h"
#include "controls/ColorButtons.h"
#include "controls/UniComCtrls.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniMenus.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "imageview/vuridarview.h"
#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarOffice11Views.h"
#include "rtl/Registry.h"
#include "shell/Shell.h"
#include "testsupport/TestSupport.h"
#include "SWFTestText.h"

using namespace testsupport;

namespace {

const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
const std::string Data = std::string(FW_TEST_DATA) + "/";
const std::string Shipped = Data + "../../languages/";

// File dialogs answer from a queue of choices; message boxes are recorded and answer Answer.
class ScriptedDialogs : public IDialogProvider {
public:
    ScriptedDialogs(std::deque<std::vector<WideString>>& Choices, std::vector<WideString>& Messages, const int& Answer)
        : Choices_(Choices), Messages_(Messages), Answer_(Answer) {}
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>& files, int&) override {
        if (Choices_.empty()) return false;
        files = Choices_.front();
        Choices_.pop_front();
        return true;
    }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor&, std::vector<TColor>&, bool) override { return false; }
    int MessageBox(const WideString& Text, const WideString&, uint32_t) override {
        Messages_.push_back(Text);
        return Answer_;
    }

private:
    std::deque<std::vector<WideString>>& Choices_;
    std::vector<WideString>& Messages_;
    const int& Answer_;
};

// File dialogs that keep the filter each was opened with and choose nothing.
class FilterRecorder : public ScriptedDialogs {
public:
    using ScriptedDialogs::ScriptedDialogs;
    std::vector<WideString> Filters;
    bool ChooseFiles(const TFileDialogRequest& Request, std::vector<WideString>&, int&) override {
        Filters.push_back(Request.Filter);
        return false;
    }
};

class RecordingShell : public IShell {
public:
    explicit RecordingShell(std::vector<WideString>& Opened) : Opened_(Opened) {}
    bool Open(const WideString& Target) override {
        Opened_.push_back(Target);
        return true;
    }

private:
    std::vector<WideString>& Opened_;
};

// Private settings and data folders, a program folder with the shipped languages and the built
// preloader templates, scripted dialogs and modal windows that return at once.
class MainFormTest : public ::testing::Test {
protected:
    TempDir config, data, program;
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.Path()};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.Path()};
    std::deque<std::vector<WideString>> choices;
    std::vector<WideString> messages, opened;
    int answer = IDOK;
    std::vector<std::string> modalForms;
    std::function<void(TCustomForm&)> onModal;

    void SetUp() override {
        ASSERT_TRUE(offscreen);
        namespace fs = std::filesystem;
        fs::create_directories(program.File("languages"));
        for (const char* name : {"English.ini", "Deutsch.ini"})
            fs::copy_file(Shipped + name, program.File("languages/") + name);
        fs::copy(FW_PRELOADER_DIR, program.File("preloader"));
        SetExeFolderOverride(program.Path());
        SetShell(std::make_unique<RecordingShell>(opened));
        SetDialogProvider(std::make_unique<ScriptedDialogs>(choices, messages, answer));
        TCustomForm::ModalHook = [this](TCustomForm& form) {
            modalForms.push_back(form.ClassName());
            if (onModal) onModal(form);
            return mrOk;
        };
    }
    void TearDown() override {
        TCustomForm::ModalHook = nullptr;
        SetDialogProvider(nullptr);
        SetShell(nullptr);
        SetExeFolderOverride("");
    }

    // While a batch shows its modal result window: whether the main window took input, and Pokes
    // (commands pressed under the batch) run.
    bool enabledDuringBatch = true, busyDuringBatch = false;
    void ProbeDuringBatch(TFormMain& Form, std::function<void()> Pokes) {
        onModal = [this, &Form, Pokes](TCustomForm&) {
            enabledDuringBatch = Form.Enabled();
            busyDuringBatch = Form.Busy();
            Pokes();
        };
    }

    std::vector<WideString> MenuCaptions(TMenuItem& Menu) {
        std::vector<WideString> captions;
        for (int i = 0; i < Menu.Count(); ++i) captions.push_back(Menu.Items(i)->Caption());
        return captions;
    }
};

int SelectedIndex(TUniListView& List) { return List.Selected() ? List.Selected()->Index() : -1; }

}  // namespace

TEST_F(MainFormTest, FirstStartCreatesTheOutputFolderAndShowsTheSWFPage) {
    ASSERT_FALSE(DirectoryExists(GetUserOutputFolder()));
    TFormMain form;
    EXPECT_TRUE(DirectoryExists(GetUserOutputFolder()));
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_FALSE(form.PnlGIF->Visible());
    EXPECT_EQ(form.flashPlayerSWF->Movie(), u" ");
    EXPECT_EQ(MenuCaptions(*form.mnuLanguages), (std::vector<WideString>{u"Deutsch", u"English"}));
    EXPECT_FALSE(form.mnuLanguages->Items(0)->Checked());
    EXPECT_TRUE(form.mnuLanguages->Items(1)->Checked());
    EXPECT_EQ(form.GifOptions->EditOutputFolder->Text(), W(GetUserOutputFolder()));

    // First activation maximises the window; without stored settings no update prompt shows.
    form.UniFormActivate();
    EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
    EXPECT_TRUE(modalForms.empty());

    form.mnuGIF2SWFClick();
    EXPECT_TRUE(form.PnlGIF->Visible());
    EXPECT_FALSE(form.PnlSWF->Visible());
    form.mnuSWF2GIFClick();
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_FALSE(form.PnlGIF->Visible());
}

// A per-user data folder that cannot be made (a plain file stands in its way, as a read-only home
// would) does not stop the program: the window opens with the folder named as the output, and
// quitting says the lists could not be kept.
TEST_F(MainFormTest, StartsAndQuitsWhenTheDataFolderCannotBeMade) {
    WriteFileText(data.File("blocked"), "x");
    ScopedEnvironment blocked{"XDG_DATA_HOME", data.File("blocked")};
    std::unique_ptr<TFormMain> form;
    ASSERT_NO_THROW(form = std::make_unique<TFormMain>());
    EXPECT_EQ(form->GifOptions->EditOutputFolder->Text(), W(data.File("blocked") + "/Varnel Software/Flickwright/output/"));
    answer = IDYES;
    EXPECT_TRUE(form->CloseQuery());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with(u"Your file lists and options could not be kept for the next start (")) << A(messages[0]);
}

// Where the data folder cannot be made (the kernel's /sys takes no folders, even from root), the
// question on quitting gives the reason it could not be made, not that of the missing file.
TEST_F(MainFormTest, QuittingNamesWhyTheDataFolderCouldNotBeMade) {
    if (::mkdir("/sys/Varnel Software", 0700) == 0 || errno == EEXIST || errno == ENOENT)
        GTEST_SKIP() << "/sys takes folders here";
    const WideString reason = SystemErrorReason(errno);
    ScopedEnvironment denied{"XDG_DATA_HOME", "/sys"};
    TFormMain form;
    answer = IDYES;
    EXPECT_TRUE(form.CloseQuery());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(u"(" + reason + u")"), WideString::npos) << A(messages[0]);
}

// A data folder that could not be made at start-up (a file stood in its way) and can be at
// quitting is made then as at start-up: private to the user, each folder of it, whatever the umask.
TEST_F(MainFormTest, QuittingMakesTheDataFolderAsStartUpDoes) {
    const std::string home = data.File("home");
    ASSERT_TRUE(ForceDirectories(home));
    WriteFileText(home + "/Varnel Software", "in the way");
    ScopedEnvironment later{"XDG_DATA_HOME", home};
    const mode_t umask = ::umask(0022);
    auto form = std::make_unique<TFormMain>();
    ASSERT_FALSE(DirectoryExists(home + "/Varnel Software"));
    ASSERT_EQ(::unlink((home + "/Varnel Software").c_str()), 0);
    EXPECT_TRUE(form->CloseQuery());
    ::umask(umask);
    EXPECT_TRUE(messages.empty()) << A(messages.front());
    for (const char* folder : {"/Varnel Software", "/Varnel Software/Flickwright"}) {
        struct stat info {};
        ASSERT_EQ(::stat((home + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(FileExists(home + "/Varnel Software/Flickwright/config.fwk"));
}

// The tool bar: pictures beside the captions; the project buttons show their picture alone and
// carry their texts as hints.
TEST_F(MainFormTest, TheToolBarButtonsShowTheirPictures) {
    TFormMain form;
    form.Show();
    TToolBar& bar = *form.ToolBarMain;
    ASSERT_EQ(bar.Images(), form.ToolImages);
    EXPECT_EQ(form.ToolImages->Count(), 5);
    EXPECT_TRUE(bar.List());
    struct Row { TUniToolButton* button; int image; const char16_t* caption; const char16_t* hint; };
    const Row rows[] = {{form.btnNewProject, 0, u"", u"New Project"},
                        {form.btnOpenProject, 1, u"", u"Open Project"},
                        {form.btnSaveProjectAs, 2, u"", u"Save Project"},
                        {form.btnUpdate, 3, u"Update", u"Check for Updates"},
                        {form.btnHelpDoc, 4, u"Help", u"Help Document"}};
    TBitmap shot;
    for (const Row& row : rows) {
        EXPECT_EQ(row.button->ImageIndex(), row.image);
        EXPECT_EQ(row.button->Caption(), row.caption);
        EXPECT_EQ(row.button->Hint(), row.hint);
        // The picture's middle is drawn, not the bar's face: the left of the button for a
        // captioned button, its middle otherwise.
        shot.SetSize(row.button->Width(), row.button->Height());
        row.button->PaintTo(shot.Canvas(), 0, 0);
        const int x = *row.caption ? 4 + 12 : row.button->Width() / 2;
        int drawn = 0;
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -6; dy <= 6; ++dy) drawn += shot.Canvas().Pixels(x + dx, 15 + dy) != TColor(ColorToRGB(bar.Color()));
        EXPECT_GT(drawn, 60) << row.image;
    }
    // Picture-only buttons are narrow; the captioned ones leave room for the text.
    EXPECT_EQ(form.btnNewProject->Width(), 32);
    EXPECT_EQ(form.btnOpenProject->Left(), 32);
    EXPECT_GT(form.btnHelpDoc->Width(), 60);
    EXPECT_EQ(form.btnHelpDoc->Left(), form.btnUpdate->Left() + form.btnUpdate->Width());

    TBitmap strip;
    strip.SetSize(400, bar.Height());
    bar.PaintTo(strip.Canvas(), 0, 0);
    TempDir shots;
    TnbPNGImage png;
    png.Assign(strip);
    png.SaveToFile(shots.File("toolbar.png"));
    KeepArtifact(shots.File("toolbar.png"), "mainform-toolbar.png");
}

// The left pane: its header reads the group caption, centred; its links and the Tasks menu switch
// the pages and keep the selected link in step with the page shown.
TEST_F(MainFormTest, TheLeftPaneSwitchesTheTaskPages) {
    TFormMain form;
    form.Show();
    TnbNavBar& bar = *form.NavMain;
    EXPECT_EQ(form.PnlLeft->Width(), 276);
    EXPECT_EQ(bar.View(), 13);
    EXPECT_EQ(bar.DefaultStyles().GetStyle(dsNavigationPaneHeader).HAlignment(), haCenter);
    EXPECT_EQ(form.NavMainGroup->Caption(), u"Tasks");
    EXPECT_EQ(form.NavSWF2GIF->Caption(), u"SWF to Animated GIF");
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 0);
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_EQ(form.PnlSWF->Left(), 276);

    TBitmap screen;
    screen.SetSize(bar.ClientWidth(), bar.ClientHeight());
    bar.Painter().Paint(screen.Canvas(), false);
    auto& info = static_cast<TnbNavBarOffice11NavPaneViewInfo&>(bar.Painter().ViewInfo());
    ASSERT_EQ(info.GroupCount(), 1);
    ASSERT_EQ(info.GroupViewInfo(0).LinkCount(), 2);
    EXPECT_EQ(info.overflowEntries.size(), 1u);
    EXPECT_EQ(info.overflowBounds.Bottom, bar.ClientHeight());
    // The menu bar sits above the client area: the pane and the pages end at the window's lower
    // edge, not a menu's height below it.
    EXPECT_GT(form.MenuHeight(), 0);
    EXPECT_EQ(form.ClientHeight(), form.Height() - form.MenuHeight());
    EXPECT_EQ(form.PnlLeft->Top() + form.PnlLeft->Height(), form.ClientHeight());
    EXPECT_EQ(form.PnlSWF->Top() + form.PnlSWF->Height(), form.ClientHeight());
    EXPECT_GT(info.overflowBounds.Height(), 20);
    // Both links carry their 96 x 32 picture, centred on the pane.
    const TRect picture = info.GroupViewInfo(0).LinkViewInfo(0).imageRect;
    EXPECT_EQ(picture.Width(), 96);
    EXPECT_EQ(picture.Left, bar.ClientWidth() / 2 - 48);

    auto click = [&bar, &info](int link) {
        const TRect r = info.GroupViewInfo(0).LinkViewInfo(link).imageRect;
        const intptr_t at = MakeLParam((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        bar.Perform(WM_MOUSEMOVE, 0, at);
        bar.Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
        bar.Perform(WM_LBUTTONUP, 0, at);
    };
    click(1);
    EXPECT_TRUE(form.PnlGIF->Visible());
    EXPECT_FALSE(form.PnlSWF->Visible());
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 1);
    // The clicked link is framed as selected, in the window's own painting too.
    TBitmap painted;
    painted.SetSize(bar.Width(), bar.Height());
    bar.PaintTo(painted.Canvas(), 0, 0);
    const TRect clicked = info.GroupViewInfo(0).LinkViewInfo(1).SelectionRect();
    EXPECT_EQ(painted.Canvas().Pixels(clicked.Left, clicked.Top + 5), ColorToRGB(clHighlight));

    form.mnuSWF2GIFClick();
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 0);
    form.mnuGIF2SWFClick();
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 1);
    bar.Painter().Paint(screen.Canvas(), false);
    // The selected link is framed in the highlight colour.
    const TRect selected = info.GroupViewInfo(0).LinkViewInfo(1).SelectionRect();
    EXPECT_EQ(screen.Canvas().Pixels(selected.Left, selected.Top + 5), ColorToRGB(clHighlight));
    click(0);
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_FALSE(form.PnlGIF->Visible());
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 0);

    // The whole window with its pane, as a picture.
    TBitmap window;
    window.SetSize(form.ClientWidth(), form.ClientHeight());
    form.PaintTo(window.Canvas(), 0, 0);
    TempDir shots;
    TnbPNGImage png;
    png.Assign(window);
    png.SaveToFile(shots.File("main.png"));
    KeepArtifact(shots.File("main.png"), "mainform-navpane.png");
}

// The pane is reached by Tab from the page before it, shows a dotted focus frame on a link, and
// its arrow keys and Enter or Space switch the pages as its clicks do.
TEST_F(MainFormTest, TheLeftPaneWorksFromTheKeyboard) {
    TFormMain form;
    form.Show();
    TnbNavBar& bar = *form.NavMain;
    const auto press = [&bar](uint16_t Key) { return bar.Perform(WM_KEYDOWN, Key, 0); };
    std::vector<TWinControl*> order;
    form.GetTabOrderList(order);
    ASSERT_NE(std::find(order.begin(), order.end(), &bar), order.end());
    // Tab from the last stop before the pane lands on it.
    const auto at = std::find(order.begin(), order.end(), &bar);
    TWinControl* before = at == order.begin() ? order.back() : *(at - 1);
    for (TWinControl* control = before; control; control = control->Parent()) control->Show();
    before->SetFocus();
    before->Perform(WM_KEYDOWN, VK_TAB, 0);
    // Tab may pass controls that cannot take the focus on the hidden page; a second press at most.
    if (!bar.Focused()) Screen().ActiveControl()->Perform(WM_KEYDOWN, VK_TAB, 0);
    ASSERT_TRUE(bar.Focused());

    // The dotted frame sits inside the selected link's highlight, and only while focused.
    TnbNavBarViewInfo& info = bar.Painter().ViewInfo();
    auto framed = [&](int link) {
        TBitmap painted;
        painted.SetSize(bar.Width(), bar.Height());
        bar.PaintTo(painted.Canvas(), 0, 0);
        const TRect r = info.GroupViewInfo(0).LinkViewInfo(link).SelectionRect();
        int dots = 0;
        for (int x = r.Left + 2; x < r.Right - 2; ++x) dots += painted.Canvas().Pixels(x, r.Top + 2) != painted.Canvas().Pixels(x, r.Top + 6);
        return dots > (r.Width() - 4) / 4;
    };
    form.PnlSWF->Show();
    form.PnlGIF->Hide();
    EXPECT_TRUE(framed(0));
    EXPECT_FALSE(framed(1));

    EXPECT_EQ(press(VK_DOWN), 1);
    EXPECT_TRUE(form.PnlSWF->Visible());   // moving the frame switches nothing yet
    EXPECT_TRUE(framed(1));
    EXPECT_EQ(press(VK_RETURN), 1);
    EXPECT_TRUE(form.PnlGIF->Visible());
    EXPECT_FALSE(form.PnlSWF->Visible());
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 1);
    press(VK_DOWN);   // past the last link: stays
    press(VK_UP);
    EXPECT_EQ(press(VK_SPACE), 1);
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_EQ(form.NavMainGroup->SelectedLinkIndex(), 0);
    // Other keys are left to the window.
    EXPECT_EQ(press('A'), 0);
}

TEST_F(MainFormTest, UpdatePromptShowsOnceWhenDue) {
    WriteAutoUpdate(true);
    WriteUpdateDays(15);
    WriteUpdateDate(Date() - 20);
    TFormMain form;
    form.UniFormActivate();
    form.UniFormActivate();
    EXPECT_EQ(modalForms, (std::vector<std::string>{form.FormUpdate->ClassName()}));
    EXPECT_EQ(int(ReadUpdateDate()), int(Date()));

    // The update command shows the prompt at any time and stores today.
    WriteUpdateDate(Date() - 3);
    form.btnUpdate->Click();
    EXPECT_EQ(modalForms.size(), 2u);
    EXPECT_EQ(int(ReadUpdateDate()), int(Date()));
}

// The help document opens in the window's language (English when that language has none); a
// missing document is reported by name. The web pages and the about window open from the menu.
TEST_F(MainFormTest, HelpCommandsAndOutputFolders) {
    TFormMain form;
    EXPECT_TRUE(form.btnNewProject->Enabled());
    EXPECT_TRUE(form.BtnSWF2GIF->Enabled());
    form.btnHelpDoc->Click();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"File not found:\n" + W(program.File("help/English.html")));
    std::filesystem::create_directories(program.File("help"));
    WriteFileText(program.File("help/English.html"), "<html></html>");
    form.btnHelpDoc->Click();
    form.mnuLanguages->Items(0)->Click();   // Deutsch, which has no document yet
    form.mnuHelpDoc->Click();
    WriteFileText(program.File("help/Deutsch.html"), "<html></html>");
    form.mnuHelpDoc->Click();
    EXPECT_EQ(opened, (std::vector<WideString>{W(program.File("help/English.html")), W(program.File("help/English.html")),
                                               W(program.File("help/Deutsch.html"))}));
    opened.clear();
    form.mnuAbout->Click();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(modalForms, (std::vector<std::string>{form.FormAbout->ClassName()}));
    EXPECT_EQ(messages.size(), 1u);

    // On both pages the open command names a typed folder that is not there, or is a file, in the
    // window's language (German now) and opens nothing; an existing folder opens with the spaces
    // around it trimmed.
    opened.clear();
    messages.clear();
    WriteFileText(data.File("plain"), "x");
    struct Row {
        TUniEdit* Edit;
        std::function<void()> Open;
    };
    const Row pages[] = {{form.GifOptions->EditOutputFolder, [&] { form.BtnOpenFolderClick(); }},
                         {form.SWFOptions->EditSWFOutputFolder, [&] { form.BtnOpenFolderSWFClick(); }}};
    for (const Row& page : pages) {
        page.Edit->SetText(W(data.File("missing/")));
        page.Open();
        page.Edit->SetText(W(data.File("plain")));
        page.Open();
        page.Edit->SetText(u"  " + W(data.Path()) + u" ");
        page.Open();
    }
    EXPECT_EQ(opened, (std::vector<WideString>{W(data.Path()), W(data.Path())}));
    const WideString missing = u"Fehler: " + W(data.File("missing/")) + u": Datei oder Verzeichnis nicht gefunden";
    const WideString plain = u"Fehler: " + W(data.File("plain")) + u": Ist kein Verzeichnis";
    EXPECT_EQ(messages, (std::vector<WideString>{missing, plain, missing, plain}));
}

// The sound chooser keeps a sound the movie builder can write and refuses anything else.
TEST_F(MainFormTest, SoundFileMustBeASupportedSound) {
    if (!HaveTool("sox")) GTEST_SKIP() << "sox makes the sound fixture";
    TempDir sounds;
    ASSERT_EQ(RunCommand("sox -n -r 22050 -c 1 -b 16 '" + sounds.File("tone.wav") + "' synth 0.2 sine 440"), 0);
    WriteFileText(sounds.File("noise.wav"), "RIFF but not a wave");
    TFormMain form;
    choices.push_back({W(sounds.File("noise.wav"))});
    form.BtnBrowseSoundClick();
    EXPECT_EQ(form.GifOptions->EditSoundFile->Text(), u"");
    EXPECT_EQ(messages, (std::vector<WideString>{u"This sound format is not supported."}));
    choices.push_back({W(sounds.File("tone.wav"))});
    form.BtnBrowseSoundClick();
    EXPECT_EQ(form.GifOptions->EditSoundFile->Text(), W(sounds.File("tone.wav")));
    EXPECT_EQ(messages.size(), 1u);

    // A sound asked for whose file is gone by the time of the conversion is named, and no movie is
    // made without it.
    std::filesystem::remove(sounds.File("tone.wav"));
    TempDir output;
    form.GifOptions->ChkSound->SetChecked(true);
    form.GifOptions->EditOutputFolder->SetText(W(output.Path()));
    choices.push_back({W(Data + "pic.bmp")});
    form.BtnAddGifClick();
    form.BtnGif2SWFClick();
    EXPECT_EQ(messages.back(), u"the sound file " + W(sounds.File("tone.wav")) + u" was not found.\n");
    EXPECT_TRUE(FolderEntries(output.Path()).empty());
}

TEST_F(MainFormTest, AddingAndRemovingFiles) {
    TempDir inputs;
    for (const char* name : {"a.gif", "b.png", "c.jpg", "movie.swf"}) WriteFileText(inputs.File(name), "x");
    TFormMain form;
    choices.push_back({W(inputs.File("a.gif")), W(inputs.File("b.png")), W(inputs.File("c.jpg"))});
    form.BtnAddGifClick();
    TUniListView& gif = *form.LvGIF;
    ASSERT_EQ(gif.Items().Count(), 3);
    EXPECT_EQ(gif.SelCount(), 1);
    EXPECT_EQ(SelectedIndex(gif), 2);
    EXPECT_EQ(gif.Items().Item(1)->Caption(), u"b.png");
    EXPECT_EQ(gif.Items().Item(1)->SubItems(), (std::vector<WideString>{W(inputs.Path())}));
    EXPECT_EQ(TFormMain::ListFiles(gif), (std::vector<std::string>{inputs.File("a.gif"), inputs.File("b.png"),
                                                                   inputs.File("c.jpg")}));
    // A name edited in place does not take: the entry goes on naming its file.
    gif.WidgetItemEdited(0, u"renamed.gif");
    EXPECT_EQ(TFormMain::ListFiles(gif).front(), inputs.File("a.gif"));

    // Removing the last item selects the new last one; removing from the middle keeps the index.
    form.BtnRemoveGifClick();
    ASSERT_EQ(gif.Items().Count(), 2);
    EXPECT_EQ(SelectedIndex(gif), 1);
    gif.SetSelected(gif.Items().Item(0));
    form.BtnRemoveGifClick();
    ASSERT_EQ(gif.Items().Count(), 1);
    EXPECT_EQ(gif.Items().Item(0)->Caption(), u"b.png");
    EXPECT_EQ(SelectedIndex(gif), 0);

    // Selecting an image previews it; an unreadable one empties the preview.
    choices.push_back({W(Data + "pic.bmp")});
    form.BtnAddGifClick();
    TVuridArView& preview = *form.VuridArPreview;
    EXPECT_GT(preview.GetIEBitmap()->GetWidth(), 1);
    EXPECT_TRUE(preview.AutoShrink());
    EXPECT_EQ(preview.MouseWheelParams().Action, 0);
    gif.SetSelected(gif.Items().Item(0));
    form.LvGIFChange();
    const TRGB background = IEColorToRGB(preview.Background());
    TIEBitmap& cleared = *preview.GetIEBitmap();
    for (int32_t y = 0; y < cleared.GetHeight(); ++y)
        for (int32_t x = 0; x < cleared.GetWidth(); ++x) ASSERT_EQ(cleared.GetPixelAsRGB(x, y), background);
    gif.Items().Delete(1);

    // A duplicate is allowed; a cancelled dialog adds nothing.
    choices.push_back({W(inputs.File("b.png"))});
    form.BtnAddGifClick();
    form.BtnAddGifClick();
    EXPECT_EQ(gif.Items().Count(), 2);

    // Removing the only movie unloads the preview.
    choices.push_back({W(inputs.File("movie.swf"))});
    form.BtnAddSWFClick();
    ASSERT_EQ(form.LvSWF->Items().Count(), 1);
    EXPECT_EQ(form.flashPlayerSWF->Movie(), W(inputs.File("movie.swf")));
    form.LvSWF->WidgetItemEdited(0, u"other.swf");
    EXPECT_EQ(TFormMain::ListFiles(*form.LvSWF).front(), inputs.File("movie.swf"));
    form.BtnRemoveSWFClick();
    EXPECT_EQ(form.LvSWF->Items().Count(), 0);
    EXPECT_EQ(form.flashPlayerSWF->Movie(), u" ");
}

// A file the preview cannot show leaves it blank but for its name and the reason, word for word
// as the conversion then reports it; a readable file clears the text, and the text follows the
// language. The first such file shows its text too, on a preview that held no image before.
TEST_F(MainFormTest, PreviewNamesWhyAFileShowsNoImage) {
    TempDir inputs;
    WriteFileText(inputs.File("text.gif"), "plain text, no image");
    WriteFileText(inputs.File("cut.gif"), std::string("GIF89a\x10\x00\x10\x00", 10));
    WriteFileText(inputs.File("gone.png"), "x");
    TFormMain form;
    form.Show();
    form.mnuGIF2SWFClick();
    TVuridArView& view = *form.VuridArPreview;
    // The pixels the preview paints that differ from its background.
    auto inked = [&] {
        TBitmap picture;
        picture.SetSize(view.Width(), view.Height());
        view.PaintTo(picture.Canvas(), 0, 0);
        const TColor background = ColorToRGB(view.Background());
        int count = 0;
        for (int y = 0; y < view.Height(); ++y)
            for (int x = 0; x < view.Width(); ++x) count += picture.Canvas().Pixels(x, y) != background;
        return count;
    };
    EXPECT_EQ(inked(), 0);   // blank before any file, not black
    choices.push_back({W(inputs.File("text.gif")), W(inputs.File("cut.gif")), W(inputs.File("gone.png")),
                       W(Data + "pic.bmp")});
    form.BtnAddGifClick();
    std::filesystem::remove(inputs.File("gone.png"));
    EXPECT_EQ(form.PreviewProblem(), u"");
    std::vector<WideString> problems;
    for (int i = 0; i < 3; ++i) {
        form.LvGIF->SetSelected(form.LvGIF->Items().Item(i));
        form.LvGIFChange();
        problems.push_back(form.PreviewProblem());
        EXPECT_GT(inked(), 0) << A(problems.back());
    }
    EXPECT_EQ(problems[0], u"text.gif: the file is not a GIF, BMP, JPEG or PNG image");
    EXPECT_EQ(problems[1], u"cut.gif: the image could not be read");
    EXPECT_EQ(problems[2].substr(0, 40), u"gone.png: the file could not be opened (");

    form.mnuLanguages->Items(0)->Click();   // Deutsch
    const WideString german = form.PreviewProblem();
    EXPECT_EQ(german.substr(0, 10), u"gone.png: ");
    EXPECT_NE(german, problems[2]);
    form.mnuLanguages->Items(1)->Click();
    EXPECT_EQ(form.PreviewProblem(), problems[2]);

    form.LvGIF->SetSelected(form.LvGIF->Items().Item(3));
    form.LvGIFChange();
    EXPECT_EQ(form.PreviewProblem(), u"");
    form.LvGIF->SetSelected(form.LvGIF->Items().Item(0));
    form.LvGIFChange();
    form.BtnRemoveGifClick();
    form.BtnRemoveGifClick();
    form.BtnRemoveGifClick();
    form.BtnRemoveGifClick();
    EXPECT_EQ(form.PreviewProblem(), u"");
    EXPECT_EQ(inked(), 0);

    // The conversion names the files it reads for the same reasons (a file gone before the batch
    // starts is reported by the batch on its own).
    TempDir output;
    form.GifOptions->EditOutputFolder->SetText(W(output.Path()));
    choices.push_back({W(inputs.File("text.gif")), W(inputs.File("cut.gif"))});
    form.BtnAddGifClick();
    form.BtnGif2SWFClick();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), problems[0] + u".\n" + problems[1] + u".\n");
}

TEST_F(MainFormTest, LanguageSwitchRecaptionsEveryWindow) {
    TFormMain form;
    EXPECT_EQ(WideStripHotKey(form.BtnGif2SWF->Caption()), u"Convert");
    form.mnuLanguages->Items(0)->Click();
    EXPECT_EQ(ExtractFileName(GetLanguageFilePath()), "Deutsch.ini");
    EXPECT_TRUE(form.mnuLanguages->Items(0)->Checked());
    EXPECT_FALSE(form.mnuLanguages->Items(1)->Checked());
    EXPECT_EQ(WideStripHotKey(form.BtnGif2SWF->Caption()), u"Konvertieren");
    EXPECT_EQ(WideStripHotKey(form.GifOptions->ChkCreateHtmlFile->Caption()), u"HTML-Datei erstellen");
    EXPECT_EQ(WideStripHotKey(form.BtnAddGif->Caption()), u"Hinzuf\u00FCgen");
    EXPECT_EQ(form.FormResult->Caption(), u"Ergebnis");
    EXPECT_EQ(WideStripHotKey(form.FormConvertProcessing->btnCancel->Caption()), u"Abbrechen");
    EXPECT_EQ(form.LvGIF->Columns().Items(0)->Caption(), u"Datei");
    EXPECT_EQ(form.LvSWF->Columns().Items(1)->Caption(), u"Pfad");
    // The preloader colours' palettes, and the caption a torn-off one shows.
    EXPECT_EQ(form.GifOptions->ColorPl->CaptionAutoColor(), u"Automatisch");
    EXPECT_EQ(form.GifOptions->ColorPlBg->CaptionOtherColor(), u"Weitere Farben...");
    EXPECT_EQ(form.GifOptions->ColorPlBg->DropDownCaption(), u"Hintergrundfarbe");
    // Labels end in ":".
    EXPECT_EQ(form.GifOptions->LblVersion->Caption().back(), u':');

    // A new window starts in the stored language.
    TFormMain second;
    EXPECT_EQ(WideStripHotKey(second.BtnGif2SWF->Caption()), u"Konvertieren");
    // And back: every window follows, the progress window too.
    form.mnuLanguages->Items(1)->Click();
    EXPECT_EQ(WideStripHotKey(form.FormConvertProcessing->btnCancel->Caption()), u"Cancel");
    EXPECT_EQ(form.FormConvertProcessing->Caption(), u"GIF, BMP, PNG, JPG to SWF");
    EXPECT_EQ(form.FormPublishImage->Caption(), u"SWF to Animated GIF");
    EXPECT_EQ(form.FormAbout->Caption(), u"About");
    EXPECT_EQ(form.LvGIF->Columns().Items(0)->Caption(), u"File");
}

// In each shipped language the captions of both task pages fit and no control lies beneath
// another: the option groups, the Convert buttons and the mode help label.
TEST_F(MainFormTest, BothPagesFitTheirCaptionsInEveryLanguage) {
    TFormMain form;
    for (const char* name : {"English.ini", "Deutsch.ini"}) {
        form.ApplyLanguage(TLanguageFile(Shipped + name));
        EXPECT_EQ(layoutcheck::LayoutFaults(*form.PnlSWF), std::vector<std::string>{}) << name;
        EXPECT_EQ(layoutcheck::LayoutFaults(*form.PnlGIF), std::vector<std::string>{}) << name;
    }
    // The conversion mode's group ends as far inside the options' group as it stands from its sides.
    const TRect mode = form.SWFOptions->RdoConversionMode->BoundsRect();
    EXPECT_EQ(form.GbxSWF->Height() - mode.Bottom, mode.Left);
    EXPECT_EQ(form.GbxSWF->Width() - mode.Right, mode.Left);
}

// The shipped default project loads without a message and gives the start-up values; the English
// texts read right where the keys keep an old spelling, and About ends in " ...".
TEST_F(MainFormTest, ShippedDefaultProjectAndEnglishTexts) {
    TFormMain form;
    TGIF2SWFOption startGif, loadedGif;
    TSWF2GIFOption startSWF, loadedSWF;
    form.GifOptions->FillGIF2SWFOption(startGif);
    form.SWFOptions->FillSWF2GIFOption(startSWF);
    form.SWFOptions->RdoFrameByFrame->SetChecked(true);
    form.GifOptions->EditGIFFramerate->SetText(u"50");
    std::filesystem::copy_file(Data + "../../" + DefaultProjectName, program.File(DefaultProjectName));
    answer = IDYES;
    form.mnuNewProject->Click();
    ASSERT_EQ(messages.size(), 1u);   // the confirmation only
    form.GifOptions->FillGIF2SWFOption(loadedGif);
    form.SWFOptions->FillSWF2GIFOption(loadedSWF);
    EXPECT_EQ(loadedGif.iFramerate, startGif.iFramerate);
    EXPECT_EQ(loadedGif.iJPEGQuality, startGif.iJPEGQuality);
    EXPECT_EQ(loadedGif.StrPL, startGif.StrPL);
    EXPECT_EQ(loadedGif.bPL, startGif.bPL);
    EXPECT_EQ(loadedGif.StrOutputFolder, startGif.StrOutputFolder);
    EXPECT_EQ(loadedSWF.iMode, startSWF.iMode);
    EXPECT_EQ(loadedSWF.iMaxFrame, startSWF.iMaxFrame);
    EXPECT_EQ(loadedSWF.iDither, startSWF.iDither);
    EXPECT_EQ(loadedSWF.StrOutputFolder, startSWF.StrOutputFolder);

    for (const std::string& file : {Shipped + "English.ini", std::string("no-such-language.ini")}) {
        form.ApplyLanguage(TLanguageFile(file));
        EXPECT_EQ(WideStripHotKey(form.GifOptions->ChkPreloader->Caption()), u"Preloader:") << file;
        EXPECT_EQ(WideStripHotKey(form.GifOptions->ChkJPEGQuality->Caption()), u"JPEG Quality:") << file;
        EXPECT_EQ(form.mnuAbout->Caption(), u"&About ...") << file;
    }
    // Whole numbers show without decimals or group separators.
    EXPECT_EQ(form.GifOptions->SpinEditJPEGQuality->Text(), u"75");
    EXPECT_EQ(form.SWFOptions->EditMaxFrames->Text(), u"1000");
    EXPECT_EQ(form.FormCheckUpdate->SpinEditUpdateDays->Text().find(u'.'), WideString::npos);
    EXPECT_FALSE(form.FormCheckUpdate->SpinEditUpdateDays->TrackBarEnabled());
}

// Every file the program ships beside itself is there: a help document for every language, the
// default project and the music chooser's folder.
TEST(ShippedFiles, HelpForEveryLanguageDefaultProjectAndResources) {
    const std::string app = std::string(FW_TEST_DATA) + "/../../";
    for (const WideString& language : ListLanguages(app + "languages/"))
        EXPECT_TRUE(FileExists(app + "help/" + A(language) + ".html")) << A(language);
    EXPECT_TRUE(FileExists(app + DefaultProjectName));
    EXPECT_FALSE(FolderEntries(app + "resources").empty());
}

// The main window marks the program's windows with the shipped picture beside the program.
TEST_F(MainFormTest, WindowsShowTheProgramsPicture) {
    std::filesystem::create_directories(program.File("resources"));
    std::filesystem::copy_file(std::string(FW_TEST_DATA) + "/../../resources/flickwright.png",
                               program.File("resources/flickwright.png"));
    TFormMain form;
    EXPECT_EQ(Application().IconFile(), program.File("resources/flickwright.png"));
}

// Where the help documents say the settings and the data folder are, the program keeps them.
TEST(ShippedFiles, HelpNamesTheFoldersTheProgramUses) {
    const ScopedEnvironment home("HOME", "/home/someone"), config("XDG_CONFIG_HOME", ""),
        data("XDG_DATA_HOME", "");
    const auto shortened = [](std::string path) { return "~" + path.substr(std::string("/home/someone").size()); };
    const std::string settings = shortened(TRegistry::StoreFileName());
    const std::string dataFolder = shortened(AppDataFolder(false));
    for (const char* document : {"English.html", "Deutsch.html"}) {
        const std::string text = ReadFileText(std::string(FW_TEST_DATA) + "/../../help/" + document);
        EXPECT_NE(text.find("<code>" + settings + "</code>"), std::string::npos) << document;
        EXPECT_NE(text.find("<code>" + dataFolder + "</code>"), std::string::npos) << document;
    }
}

// Every text the main window asks for is in both shipped language files.
TEST_F(MainFormTest, ShippedFilesHoldEveryMainWindowText) {
    TFormMain form;
    std::vector<WideString> asked;
    TLanguageFile recorder(Shipped + "English.ini");
    recorder.AskedKeys = &asked;
    form.ApplyLanguage(recorder);
    ASSERT_FALSE(asked.empty());
    const TLanguageFile english(Shipped + "English.ini"), german(Shipped + "Deutsch.ini");
    for (const WideString& key : asked) {
        EXPECT_TRUE(english.Has(key)) << A(key);
        EXPECT_TRUE(german.Has(key)) << A(key);
    }
}

// The batch runs from the window, which takes no input meanwhile: a second press of Convert
// during the batch starts nothing.
TEST_F(MainFormTest, ConvertsImagesFromTheWindow) {
    TempDir output, inputs;
    // A name outside ASCII keeps its characters through the list, the batch and the output names.
    std::filesystem::create_directories(inputs.File("Bilder ü"));
    std::filesystem::copy_file(Data + "pic.bmp", inputs.File("Bilder ü/pic ä.bmp"));
    TFormMain form;
    form.GifOptions->EditOutputFolder->SetText(W(output.Path()));
    choices.push_back({W(inputs.File("Bilder ü/pic ä.bmp")), W(Data + "alpha.png")});
    form.BtnAddGifClick();
    ProbeDuringBatch(form, [&] {
        form.BtnGif2SWFClick();
        form.BtnRemoveGifClick();
    });
    form.BtnGif2SWFClick();

    EXPECT_EQ(modalForms, (std::vector<std::string>{form.FormResult->ClassName()}));
    EXPECT_FALSE(enabledDuringBatch);
    EXPECT_TRUE(busyDuringBatch);
    EXPECT_TRUE(form.Enabled());
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(form.LvGIF->Items().Count(), 2);
    EXPECT_TRUE(messages.empty());
    std::vector<std::string> written = FolderEntries(output.Path());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written,
              (std::vector<std::string>{"alpha.html", "alpha.swf", "pic ä.html", "pic ä.swf"}));
    const Bytes movie = ReadFile(output.File("pic ä.swf"));
    ASSERT_GE(movie.size(), 4u);
    EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "CWS");
    EXPECT_EQ(movie[3], 8);
    KeepArtifact(output.File("pic ä.swf"), "mainform-pic.swf");
    KeepArtifact(output.File("pic ä.html"), "mainform-pic.html");
}

// Numbers typed into the option edits (not stepped with the arrows) are what both conversions
// use: the movie's frame rate, loop and sound-loop counts and the JPEG quality; the GIF's delay,
// loop count and the frame limit.
TEST_F(MainFormTest, TypedNumbersReachTheConversions) {
    TempDir output, inputs;
    // A 8-bit mono PCM WAVE file of 64 samples.
    Bytes wave = Hex("52494646 64000000 57415645 666d7420 10000000 0100 0100 112b0000 112b0000 0100 0800 "
                     "64617461 40000000");
    wave.resize(wave.size() + 64, 0x80);
    WriteFile(inputs.File("sound.wav"), wave);
    TFormMain form;
    TGIF2SWFOptionControls& gif = *form.GifOptions;
    gif.EditOutputFolder->SetText(W(output.Path()));
    gif.ChkCreateHtmlFile->SetChecked(false);
    gif.ChkPreloader->SetChecked(false);
    gif.ChkSound->SetChecked(true);
    gif.ChkSoundLoop->SetChecked(true);
    gif.EditSoundFile->SetText(W(inputs.File("sound.wav")));
    gif.EditGIFFramerate->SetText(u"12");
    gif.EditLoop->SetText(u"3");
    gif.EditSoundLoop->SetText(u"4");
    gif.SpinEditJPEGQuality->SetText(u"40");
    TGIF2SWFOption gifOption;
    gif.FillGIF2SWFOption(gifOption);
    EXPECT_EQ(gifOption.iJPEGQuality, 40);
    // An animation: a still image always plays once.
    choices.push_back({W(Data + "anim.gif")});
    form.BtnAddGifClick();
    form.BtnGif2SWFClick();
    TSWFStreamReader reader;
    reader.LoadFromFile(output.File("anim.swf"));
    reader.ParseTags(true, true);
    EXPECT_FLOAT_EQ(reader.GetFrameRate(), 12.0f);
    const auto frames = Frames(reader.Tags);
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(frames[0].Actions.empty());
    EXPECT_NE(frames[0].Actions[0].find("Push \"g_loopcount\", int 3\n"), std::string::npos) << frames[0].Actions[0];
    EXPECT_NE(frames[0].Actions[0].find("Push \"g_soundloopcount\", int 4\n"), std::string::npos)
        << frames[0].Actions[0];

    TSWF2GIFOptionControls& swf = *form.SWFOptions;
    swf.EditSWFOutputFolder->SetText(W(output.Path()));
    swf.RdoFrameByFrame->SetChecked(true);
    swf.ChkLoopSWF->SetChecked(true);
    swf.EditFrameRate->SetText(u"5");
    swf.EditLoopSWF->SetText(u"3");
    swf.EditMaxFrames->SetText(u"2");
    choices.push_back({W(MakeMovie(inputs, "clip.swf", 40, 30, 4))});
    form.BtnAddSWFClick();
    form.BtnSWF2GIFClick();
    EXPECT_TRUE(messages.empty());
    KeepArtifact(output.File("clip.gif"), "mainform-typed.gif");
    if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick reads the GIF back";
    EXPECT_EQ(Shell("identify -format '%T|' " + output.File("clip.gif")), "20|20|");
    // ImageMagick counts the plays: the stored count 3 reads as 4.
    EXPECT_NE(Shell("identify -verbose " + output.File("clip.gif")).find("Iterations: 4"), std::string::npos);
}

// An output folder edit left blank names no folder: each page's batch says so for every file
// instead of writing into the file system's root.
TEST_F(MainFormTest, ABlankOutputFolderIsNamedNotTakenForTheRoot) {
    TempDir inputs;
    const std::string movie = MakeMovie(inputs, "fw-no-folder.swf", 40, 30);
    std::filesystem::copy_file(Data + "pic.bmp", inputs.File("fw-no-folder.bmp"));
    TFormMain form;
    form.SWFOptions->EditSWFOutputFolder->SetText(u"  ");
    form.SWFOptions->RdoFrameByFrame->SetChecked(true);
    choices.push_back({W(movie)});
    form.BtnAddSWFClick();
    form.BtnSWF2GIFClick();
    form.GifOptions->EditOutputFolder->SetText(u"");
    choices.push_back({W(inputs.File("fw-no-folder.bmp"))});
    form.BtnAddGifClick();
    form.BtnGif2SWFClick();
    EXPECT_EQ(messages, (std::vector<WideString>{u"fw-no-folder.swf: no output folder is given.\n",
                                                 u"fw-no-folder.bmp: no output folder is given.\n"}));
    for (const char* name : {"/fw-no-folder.gif", "/fw-no-folder.swf", "/fw-no-folder.html"}) {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
    }
}

// The SWF-to-GIF batch runs from the window like the images batch: the window takes no input
// meanwhile, and the movie comes out as an animated GIF of its three frames.
TEST_F(MainFormTest, ConvertsMoviesFromTheWindow) {
    TempDir output, inputs;
    const std::string movie = MakeMovie(inputs, "clip.swf", 64, 48);
    TFormMain form;
    TFormPublishImage* const firstCapture = form.FormPublishImage.get();
    ASSERT_NE(firstCapture, nullptr);
    form.SWFOptions->EditSWFOutputFolder->SetText(W(output.Path()));
    form.SWFOptions->RdoFrameByFrame->SetChecked(true);
    choices.push_back({W(movie)});
    form.BtnAddSWFClick();
    ProbeDuringBatch(form, [&] {
        form.BtnSWF2GIFClick();
        form.BtnRemoveSWFClick();
        form.btnOpenProject->Click();
    });
    // The capture window is no child of the main window: its stop buttons work during the batch.
    bool stopUsable = false;
    firstCapture->PumpStep = [&stopUsable, firstCapture] {
        stopUsable = firstCapture->Enabled() && firstCapture->BtnStopAll->Enabled();
        Application().ProcessMessages();
    };
    choices.push_back({W(output.File("never.fwk"))});
    form.BtnSWF2GIF->Click();

    EXPECT_EQ(modalForms, (std::vector<std::string>{form.FormResult->ClassName()}));
    EXPECT_FALSE(enabledDuringBatch);
    EXPECT_TRUE(busyDuringBatch);
    EXPECT_TRUE(form.Enabled());
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(form.LvSWF->Items().Count(), 1);
    EXPECT_EQ(choices.size(), 1u);   // the open-project dialog never came up
    EXPECT_TRUE(stopUsable);
    EXPECT_TRUE(messages.empty());
    // The batch leaves a fresh capture window for the next one.
    EXPECT_NE(form.FormPublishImage.get(), nullptr);
    EXPECT_EQ(FolderEntries(output.Path()), std::vector<std::string>{"clip.gif"});
    KeepArtifact(output.File("clip.gif"), "mainform-clip.gif");
    if (HaveTool("identify")) {
        EXPECT_EQ(Shell("identify -format '%w %h|' " + output.File("clip.gif")), "62 46|62 46|62 46|");
    }
}

// A project saved from the window opens into another window, and the same file as the user's
// start-up project fills a new window at creation; a bad start-up project is reported. New Project
// loads default.fwk beside the program once confirmed.
TEST_F(MainFormTest, ProjectRoundTripThroughTheWindow) {
    TempDir inputs, projects;
    for (const char* name : {"a.gif", "b.png", "movie.swf"}) WriteFileText(inputs.File(name), "x");
    const std::string saved = projects.File("saved.fwk");
    {
        TFormMain form;
        choices.push_back({W(inputs.File("a.gif")), W(inputs.File("b.png"))});
        form.BtnAddGifClick();
        choices.push_back({W(inputs.File("movie.swf"))});
        form.BtnAddSWFClick();
        form.SWFOptions->RdoFrameByFrame->SetChecked(true);
        form.SWFOptions->EditSWFOutputFolder->SetText(W(projects.Path()));
        choices.push_back({W(saved)});
        form.mnuSaveProjectAs->Click();
        ASSERT_TRUE(FileExists(saved));
    }
    auto expectProject = [&](TFormMain& form) {
        EXPECT_EQ(TFormMain::ListFiles(*form.LvGIF),
                  (std::vector<std::string>{inputs.File("a.gif"), inputs.File("b.png")}));
        EXPECT_EQ(TFormMain::ListFiles(*form.LvSWF), std::vector<std::string>{inputs.File("movie.swf")});
        EXPECT_TRUE(form.SWFOptions->RdoFrameByFrame->Checked());
        EXPECT_EQ(form.SWFOptions->EditSWFOutputFolder->Text(), W(projects.Path()));
    };
    {
        TFormMain form;
        EXPECT_EQ(form.LvGIF->Items().Count(), 0);
        EXPECT_FALSE(form.SWFOptions->RdoFrameByFrame->Checked());
        choices.push_back({W(saved)});
        form.btnOpenProject->Click();
        expectProject(form);
    }
    // The user's start-up project wins over a broken one beside the program.
    WriteFileText(program.File(StartupProjectName), "<options><broken");
    std::filesystem::copy_file(saved, GetUserDataFolder() + StartupProjectName);
    {
        TFormMain form;
        expectProject(form);
        EXPECT_TRUE(messages.empty());
    }
    std::filesystem::remove(GetUserDataFolder() + StartupProjectName);
    TFormMain form;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].substr(0, 7), u"Error: ");
    EXPECT_TRUE(form.PnlSWF->Visible());
    EXPECT_EQ(form.LvSWF->Items().Count(), 0);

    // Without default.fwk New Project names the missing file and asks nothing.
    answer = IDYES;
    form.mnuNewProject->Click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], u"File not found:\n" + W(program.File(DefaultProjectName)));
    EXPECT_EQ(form.LvSWF->Items().Count(), 0);
    messages.pop_back();

    std::filesystem::copy_file(saved, program.File(DefaultProjectName));
    answer = IDNO;
    form.btnNewProject->Click();
    EXPECT_EQ(form.LvSWF->Items().Count(), 0);
    answer = IDYES;
    form.mnuNewProject->Click();
    EXPECT_EQ(messages.size(), 3u);   // the error, then two confirmations
    expectProject(form);
}

// A project whose images are gone since it was saved loads whole, without a message: they stay
// listed (the conversion names them), and the files and options after them are applied.
TEST_F(MainFormTest, AProjectNamingMissingImagesLoadsWhole) {
    TempDir inputs, projects;
    std::filesystem::copy_file(Data + "pic.bmp", inputs.File("gone.bmp"));
    std::filesystem::copy_file(Data + "anim.gif", inputs.File("anim.gif"));
    const std::string saved = projects.File("saved.fwk");
    {
        TFormMain form;
        choices.push_back({W(inputs.File("gone.bmp")), W(inputs.File("anim.gif"))});
        form.BtnAddGifClick();
        form.SWFOptions->RdoFrameByFrame->SetChecked(true);
        choices.push_back({W(saved)});
        form.mnuSaveProjectAs->Click();
    }
    std::filesystem::remove(inputs.File("gone.bmp"));
    TFormMain form;
    choices.push_back({W(saved)});
    form.btnOpenProject->Click();
    EXPECT_TRUE(messages.empty()) << A(messages.empty() ? u"" : messages[0]);
    EXPECT_EQ(TFormMain::ListFiles(*form.LvGIF),
              (std::vector<std::string>{inputs.File("gone.bmp"), inputs.File("anim.gif")}));
    EXPECT_TRUE(form.SWFOptions->RdoFrameByFrame->Checked());
}

// Opening a project adds its files selected, one change of each list per file: the previews keep
// showing what they showed, an animation and a movie playing on, instead of reading the first
// file again for every file of the project.
TEST_F(MainFormTest, OpeningAProjectLeavesThePreviewsPlaying) {
    TempDir inputs, projects;
    const std::string saved = projects.File("more.fwk");
    {
        TFormMain form;
        choices.push_back({W(Data + "pic.bmp"), W(Data + "alpha.png")});
        form.BtnAddGifClick();
        choices.push_back({W(MakeMovie(inputs, "other.swf", 40, 30))});
        form.BtnAddSWFClick();
        choices.push_back({W(saved)});
        form.mnuSaveProjectAs->Click();
    }
    // An animation whose frames stay a minute: no tick of its own moves it on while the project
    // loads, however long that takes.
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick makes the slow animation";
    const std::string slow = inputs.File("slow.gif");
    Shell("convert '" + Data + "anim.gif' -set delay 6000 '" + slow + "'");
    TFormMain form;
    choices.push_back({W(slow)});
    form.BtnAddGifClick();
    form.PreviewTimerTimer();
    ASSERT_EQ(form.PreviewFrame(), 1);
    choices.push_back({W(MakeMovie(inputs, "clip.swf", 40, 30, 4))});
    form.BtnAddSWFClick();
    form.flashPlayerSWF->GotoFrame(2);
    choices.push_back({W(saved)});
    form.btnOpenProject->Click();
    EXPECT_EQ(form.LvGIF->Items().Count(), 3);
    EXPECT_EQ(form.PreviewFrame(), 1);
    EXPECT_EQ(form.flashPlayerSWF->FrameNum(), 2);
}

// Closing the window keeps both lists and the options as the user's start-up project: the next
// window shows them again. When they cannot be written the user is asked, and "No" keeps the
// window open.
TEST_F(MainFormTest, ClosingKeepsTheListsAndOptionsForTheNextStart) {
    TempDir inputs;
    for (const char* name : {"a.gif", "movie.swf"}) WriteFileText(inputs.File(name), "x");
    {
        TFormMain form;
        choices.push_back({W(inputs.File("a.gif"))});
        form.BtnAddGifClick();
        choices.push_back({W(inputs.File("movie.swf"))});
        form.BtnAddSWFClick();
        form.SWFOptions->RdoFrameByFrame->SetChecked(true);
        form.GifOptions->EditGIFFramerate->SetText(u"30");
        form.Show();
        form.mnuExit->Click();
        EXPECT_FALSE(form.Visible());
    }
    EXPECT_TRUE(messages.empty());
    {
        TFormMain form;
        EXPECT_EQ(TFormMain::ListFiles(*form.LvGIF), std::vector<std::string>{inputs.File("a.gif")});
        EXPECT_EQ(TFormMain::ListFiles(*form.LvSWF), std::vector<std::string>{inputs.File("movie.swf")});
        EXPECT_TRUE(form.SWFOptions->RdoFrameByFrame->Checked());
        TGIF2SWFOption option;
        form.GifOptions->FillGIF2SWFOption(option);
        EXPECT_EQ(option.iFramerate, 30);
    }
    // A folder where the project file belongs: nothing can be written there.
    std::filesystem::remove(GetUserDataFolder() + StartupProjectName);
    std::filesystem::create_directories(GetUserDataFolder() + StartupProjectName + "/x");
    TFormMain form;
    form.Show();
    answer = IDNO;
    form.Close();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(u"could not be kept for the next start"), WideString::npos) << A(messages[0]);
    EXPECT_TRUE(form.Visible());
    answer = IDYES;
    form.Close();
    EXPECT_FALSE(form.Visible());
}

// A start-up project whose load ends at a bad setting is not lost when the window closes: the
// file is copied beside itself under a free name (once, however often the save is tried), the
// user is told where, and the window's state becomes the start-up project. Once kept, later
// closes save as usual.
TEST_F(MainFormTest, ClosingKeepsAStartupProjectThatDidNotLoadWhole) {
    TempDir inputs;
    WriteFileText(inputs.File("movie.swf"), "x");
    const std::string userProject = GetUserDataFolder() + StartupProjectName;
    {
        TFormMain form;
        choices.push_back({W(inputs.File("movie.swf"))});
        form.BtnAddSWFClick();
        form.SWFOptions->EditSWFOutputFolder->SetText(W(inputs.Path()));
        form.Show();
        form.Close();
    }
    // The movies' options end at bLoop; their output folder comes after it.
    std::string text = ReadFileText(userProject);
    const size_t swfSide = text.find("<swf2gif");
    const size_t loop = text.find("bLoop=\"", swfSide);
    ASSERT_TRUE(swfSide != std::string::npos && loop != std::string::npos);
    text.replace(loop, text.find('"', loop + 7) + 1 - loop, "bLoop=\"yes\"");
    WriteFileText(userProject, text);
    const std::string firstKept = GetUserDataFolder() + "config-kept.fwk";
    const std::string kept = GetUserDataFolder() + "config-kept-2.fwk";
    WriteFileText(firstKept, "an earlier copy");
    {
        TFormMain form;
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(u"bLoop"), WideString::npos) << A(messages[0]);
        EXPECT_EQ(form.SWFOptions->EditSWFOutputFolder->Text(), W(GetUserOutputFolder()));
        // A copy that fills the disk part-way leaves no part of the file behind.
        form.Show();
        answer = IDNO;
        {
            ScopedFileSizeLimit full(text.size() / 2);
            form.Close();
        }
        EXPECT_TRUE(form.Visible());
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[1].find(u"could not be kept for the next start"), WideString::npos) << A(messages[1]);
        EXPECT_FALSE(FileExists(kept));
        // A save that fails and is retried copies the file once. The disk fills beyond the copy:
        // the project, which now lists an image too, is longer.
        choices.push_back({W(Data + "pic.bmp")});
        form.BtnAddGifClick();
        {
            ScopedFileSizeLimit full(text.size());
            form.Close();
        }
        EXPECT_TRUE(form.Visible());
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_NE(messages[2].find(u"could not be kept for the next start (File too large)"), WideString::npos)
            << A(messages[2]);
        form.Close();
        EXPECT_FALSE(form.Visible());
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[3], u"Your start-up project did not load whole; the file is kept as " + W(kept));
        form.Show();
        form.Close();
        EXPECT_EQ(messages.size(), 4u);
    }
    EXPECT_EQ(ReadFileText(kept), text);
    EXPECT_EQ(ReadFileText(firstKept), "an earlier copy");
    EXPECT_FALSE(FileExists(GetUserDataFolder() + "config-kept-3.fwk"));
    // The kept file still holds the user's output folder; the start-up project now loads whole.
    EXPECT_NE(text.find(inputs.Path()), std::string::npos);
    messages.clear();
    TFormMain form;
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TFormMain::ListFiles(*form.LvSWF), std::vector<std::string>{inputs.File("movie.swf")});
}

// New Project starts from the default options with both lists empty and the previews cleared; its
// question is asked in the window's language.
TEST_F(MainFormTest, NewProjectEmptiesBothLists) {
    TempDir inputs;
    const std::string movie = MakeMovie(inputs, "clip.swf", 40, 30);
    std::filesystem::copy_file(Data + "../../" + DefaultProjectName, program.File(DefaultProjectName));
    TFormMain form;
    choices.push_back({W(Data + "pic.bmp")});
    form.BtnAddGifClick();
    choices.push_back({W(movie)});
    form.BtnAddSWFClick();
    ASSERT_EQ(form.flashPlayerSWF->Movie(), W(movie));
    form.mnuLanguages->Items(0)->Click();   // Deutsch
    answer = IDYES;
    form.mnuNewProject->Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"Ein neues Projekt wird begonnen, und das aktuelle Projekt mit seinen Listen geht verloren. "
                           u"M\u00F6chten Sie fortfahren?");
    EXPECT_EQ(form.LvGIF->Items().Count(), 0);
    EXPECT_EQ(form.LvSWF->Items().Count(), 0);
    EXPECT_EQ(form.flashPlayerSWF->Movie(), u" ");
    const TRGB background = IEColorToRGB(form.VuridArPreview->Background());
    TIEBitmap& cleared = *form.VuridArPreview->GetIEBitmap();
    for (int32_t y = 0; y < cleared.GetHeight(); ++y)
        for (int32_t x = 0; x < cleared.GetWidth(); ++x) ASSERT_EQ(cleared.GetPixelAsRGB(x, y), background);
}

// An Alt key goes to the first free letter that starts a word, else to the first free letter; a
// literal "&" is kept doubled, and a caption whose letters are all taken gets none.
TEST(HotKeys, TheFirstFreeLetterPreferringWordStarts) {
    struct Row { const char16_t* caption; const char16_t* taken; const char16_t* marked; const char16_t* takenAfter; };
    const Row rows[] = {
        {u"Open", u"", u"&Open", u"o"},
        {u"Bild f\u00FCr Bild", u"bi", u"Bild &f\u00FCr Bild", u"bif"},
        {u"Homepage", u"h", u"H&omepage", u"ho"},
        {u"Save & Exit", u"s", u"Save && &Exit", u"se"},
        {u"OK", u"ok", u"OK", u"ok"},
        {u"Stop All", u"s", u"Stop &All", u"sa"},
    };
    for (const Row& row : rows) {
        std::u16string taken = row.taken;
        EXPECT_EQ(MarkHotKey(row.caption, taken), row.marked) << A(row.caption);
        EXPECT_EQ(taken, row.takenAfter) << A(row.caption);
    }
}

// Captions in turn: one whose letters are all taken gets a key when a caption before it can move to
// another of its own letters, along a chain if need be; with too few letters for all, the later
// caption goes without.
TEST(HotKeys, ACaptionWithEveryLetterTakenMovesAnEarlierOne) {
    struct Row { std::vector<WideString> captions; const char16_t* taken; std::vector<WideString> marked; };
    const Row rows[] = {
        {{u"Ab", u"A"}, u"", {u"A&b", u"&A"}},
        {{u"Ad", u"Ba", u"B"}, u"", {u"A&d", u"B&a", u"&B"}},
        {{u"Ac", u"Ba", u"B"}, u"c", {u"&Ac", u"&Ba", u"B"}},
        {{u"Open", u"Close"}, u"", {u"&Open", u"&Close"}},
    };
    for (const Row& row : rows) {
        std::u16string taken = row.taken;
        const std::vector<size_t> keys = ChooseHotKeys(row.captions, taken);
        std::vector<WideString> marked;
        for (size_t i = 0; i < keys.size(); ++i) marked.push_back(WithHotKey(row.captions[i], keys[i]));
        EXPECT_EQ(marked, row.marked) << A(row.captions[0]);
    }
}

// Buttons, check boxes, radio buttons and the labels beside edits and lists have Alt keys in both
// languages: one "&" each, no letter twice in a window (each page counts as one with the menu bar,
// whose letters it leaves alone), and Alt with a letter works the control it marks on the page
// shown. Every control has one, but on the English images page, whose 21 captions share 18 letters
// once the menu bar's are gone and "JPEG Quality" has its own J, Q or Y.
TEST_F(MainFormTest, ButtonsAndBoxesHaveAltKeysOfTheirOwn) {
    TFormMain form;
    const auto keyOf = [](const WideString& Caption) {
        char16_t key = 0;
        int marks = 0;
        for (size_t at = 0; at + 1 < Caption.size(); ++at) {
            if (Caption[at] != u'&') continue;
            if (Caption[at + 1] != u'&') {
                ++marks;
                key = char16_t(std::towlower(wint_t(Caption[at + 1])));
            }
            ++at;
        }
        EXPECT_LE(marks, 1) << A(Caption);
        return key;
    };
    std::vector<std::string> keyless;
    std::function<void(TWinControl&, std::u16string&)> collect = [&](TWinControl& Parent, std::u16string& Keys) {
        for (int i = 0; i < Parent.ControlCount(); ++i) {
            TControl& control = *Parent.Controls(i);
            const auto* label = dynamic_cast<TCustomLabel*>(&control);
            if (dynamic_cast<TButtonControl*>(&control) || (label && label->FocusControl())) {
                if (const char16_t key = keyOf(control.Caption())) {
                    EXPECT_EQ(Keys.find(key), std::u16string::npos) << A(control.Caption()) << " in " << A(Keys);
                    Keys += key;
                } else {
                    keyless.push_back(A(control.Caption()));
                }
            }
            if (auto* inner = dynamic_cast<TWinControl*>(&control)) collect(*inner, Keys);
        }
    };
    const std::vector<TCustomForm*> dialogs = {form.FormAbout.get(), form.FormCheckUpdate.get(), form.FormUpdate.get(),
                                               form.FormResult.get(), form.FormConvertProcessing.get(), form.FormPublishImage.get()};
    for (int language : {0, 1}) {   // Deutsch, English
        form.mnuLanguages->Items(language)->Click();
        // Convert, the command a page is for, always has one.
        for (const TUniButton* convert : {form.BtnSWF2GIF, form.BtnGif2SWF}) EXPECT_NE(keyOf(convert->Caption()), 0) << language;
        for (TWinControl* page : {static_cast<TWinControl*>(form.PnlSWF), static_cast<TWinControl*>(form.PnlGIF)}) {
            std::u16string keys;
            for (int i = 0; i < form.mmMain->Items()->Count(); ++i) keys += keyOf(form.mmMain->Items()->Items(i)->Caption());
            keyless.clear();
            collect(*page, keys);
            EXPECT_GT(keys.size(), 8u) << language;
            if (language == 1 && page == form.PnlGIF)
                EXPECT_LE(keyless.size(), 2u);
            else
                EXPECT_EQ(keyless, std::vector<std::string>{}) << language;
        }
        for (TCustomForm* dialog : dialogs) {
            std::u16string keys;
            keyless.clear();
            collect(*dialog, keys);
            EXPECT_EQ(keyless, std::vector<std::string>{}) << language << " " << A(dialog->Caption());
        }
    }
    EXPECT_NE(keyOf(form.FormResult->ChkFolder->Caption()), 0);
    // Tab follows the reading order on both pages and in every dialog.
    for (TWinControl* window : {static_cast<TWinControl*>(form.PnlSWF), static_cast<TWinControl*>(form.PnlGIF)})
        EXPECT_EQ(layoutcheck::TabOrderFaults(*window), std::vector<std::string>{});
    for (TCustomForm* dialog : dialogs) EXPECT_EQ(layoutcheck::TabOrderFaults(*dialog), std::vector<std::string>{}) << A(dialog->Caption());

    form.Show();
    form.mnuGIF2SWFClick();
    TCheckBox& preloader = *form.GifOptions->ChkPreloader;
    const bool before = preloader.Checked();
    form.LvGIF->Perform(WM_SYSCHAR, keyOf(preloader.Caption()), intptr_t(uint32_t(ssAlt) << 24));
    EXPECT_NE(preloader.Checked(), before);
    EXPECT_TRUE(preloader.Focused());
    // A label's key focuses the control beside it.
    form.LvGIF->Perform(WM_SYSCHAR, keyOf(form.GifOptions->LblVersion->Caption()), intptr_t(uint32_t(ssAlt) << 24));
    EXPECT_TRUE(form.GifOptions->CmbVersion->Focused());
}

// The desktop's usual keys, pressed in the window: Ctrl+O, Ctrl+S, Ctrl+N and Ctrl+Q run the
// project commands and Exit, F1 opens the help, Delete removes the selected files, Tab reaches the
// links; every menu and item has an Alt key of its own on its level.
TEST_F(MainFormTest, KeyboardShortcutsRunTheCommands) {
    TempDir inputs, projects;
    for (const char* name : {"a.gif", "b.gif"}) WriteFileText(inputs.File(name), "x");
    std::filesystem::create_directories(program.File("help"));
    WriteFileText(program.File("help/English.html"), "<html></html>");
    TFormMain form;
    form.Show();
    const auto press = [](TWinControl& Control, uint16_t Key, TShiftState Shift) {
        return Control.Perform(WM_KEYDOWN, Key, intptr_t(uint32_t(Shift) << 24));
    };
    choices.push_back({W(inputs.File("a.gif")), W(inputs.File("b.gif"))});
    form.BtnAddGifClick();
    ASSERT_EQ(form.LvGIF->Items().Count(), 2);

    press(*form.LvGIF, VK_DELETE, 0);
    EXPECT_EQ(TFormMain::ListFiles(*form.LvGIF), std::vector<std::string>{inputs.File("a.gif")});
    choices.push_back({W(projects.File("keys.fwk"))});
    press(*form.LvGIF, 'S', ssCtrl);
    EXPECT_TRUE(FileExists(projects.File("keys.fwk")));
    choices.push_back({W(projects.File("keys.fwk"))});
    press(*form.LvSWF, 'O', ssCtrl);
    EXPECT_EQ(form.LvGIF->Items().Count(), 2);
    press(*form.LvGIF, VK_F1, 0);
    EXPECT_EQ(opened, std::vector<WideString>{W(program.File("help/English.html"))});
    answer = IDNO;
    press(*form.LvGIF, 'N', ssCtrl);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(choices.empty());
    // Tab reaches the preloader's colour buttons from the template list, and Shift+Tab goes back.
    form.mnuGIF2SWFClick();
    form.SetActiveControl(form.GifOptions->CmbPreLoader);
    press(*form.GifOptions->CmbPreLoader, VK_TAB, 0);
    EXPECT_EQ(form.ActiveControl(), form.GifOptions->ColorPl);
    press(*form.GifOptions->ColorPl, VK_TAB, 0);
    EXPECT_EQ(form.ActiveControl(), form.GifOptions->ColorPlBg);
    press(*form.GifOptions->ColorPlBg, VK_TAB, ssShift);
    EXPECT_EQ(form.ActiveControl(), form.GifOptions->ColorPl);
    // Tab goes from Convert to the mode help link, whose Enter opens the help.
    form.mnuSWF2GIFClick();
    form.SetActiveControl(form.BtnSWF2GIF);
    press(*form.BtnSWF2GIF, VK_TAB, 0);
    EXPECT_EQ(form.ActiveControl(), form.LblModeHelp);
    EXPECT_EQ(press(*form.LblModeHelp, VK_RETURN, 0), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(A(opened[1]).ends_with("#conversion-mode")) << A(opened[1]);
    press(*form.LvGIF, 'Q', ssCtrl);
    EXPECT_FALSE(form.Visible());

    // Alt keys: one "&" per caption, no letter twice on a level; the languages keep their names.
    EXPECT_EQ(form.mnuProject->Caption(), u"&Project");
    EXPECT_EQ(form.mnuNewProject->Caption(), u"&New Project");
    EXPECT_EQ(form.mnuExit->Caption(), u"&Exit");
    EXPECT_EQ(MenuCaptions(*form.mnuLanguages), (std::vector<WideString>{u"Deutsch", u"English"}));
    std::function<void(TMenuItem&)> check = [&](TMenuItem& menu) {
        std::u16string keys;
        for (int i = 0; i < menu.Count(); ++i) {
            TMenuItem& item = *menu.Items(i);
            if (item.IsLine() || &menu == form.mnuLanguages) continue;
            const WideString caption = item.Caption();
            const size_t at = caption.find(u'&');
            ASSERT_NE(at, WideString::npos) << A(caption);
            EXPECT_EQ(caption.find(u'&', at + 1), WideString::npos) << A(caption);
            const char16_t key = char16_t(std::towlower(wint_t(caption[at + 1])));
            EXPECT_EQ(keys.find(key), std::u16string::npos) << A(caption);
            keys += key;
            check(item);
        }
    };
    for (const char* language : {"English.ini", "Deutsch.ini"}) {
        form.ApplyLanguage(TLanguageFile(Shipped + language));
        check(*form.mmMain->Items());
    }
}

// The mode help, the FAQ and the home page open their sections of the local help document of the
// window's language, as file addresses; each section is there in both shipped documents. Contact
// Us, which has no page, is left out of the menu.
TEST_F(MainFormTest, HelpPagesOpenTheLocalHelpSections) {
    std::filesystem::create_directories(program.File("help"));
    WriteFileText(program.File("help/English.html"), "<html></html>");
    TFormMain form;
    const std::vector<std::pair<TControl*, TMenuItem*>> commands = {
        {form.LblModeHelp, nullptr}, {nullptr, form.mnuOnlineFaq}, {nullptr, form.mnuHomepage}};
    const char* const sections[] = {"conversion-mode", "faq", "about"};
    const auto runAll = [&] {
        for (const auto& [label, item] : commands) label ? label->Click() : item->Click();
    };
    runAll();
    form.mnuLanguages->Items(0)->Click();   // Deutsch, without a document: the English one
    runAll();
    std::vector<WideString> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (const char* section : sections)
            expected.push_back(W(FileAddress(program.File("help/English.html")) + "#" + section));
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(A(expected[0]).starts_with("file:///")) << A(expected[0]);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(form.mnuContactus->Visible());
    for (const char* document : {"English.html", "Deutsch.html"}) {
        const std::string text = ReadFileText(std::string(FW_TEST_DATA) + "/../../help/" + document);
        for (const char* section : sections)
            EXPECT_NE(text.find(std::string("id=\"") + section + "\""), std::string::npos) << document << " " << section;
    }
    EXPECT_EQ(FileAddress("/a b/Hilfe ü.html"), "file:///a%20b/Hilfe%20%C3%BC.html");
}

// The window system's own dialogs follow the chosen language.
TEST_F(MainFormTest, ToolkitDialogsFollowTheLanguage) {
    TFormMain form;
    EXPECT_EQ(ToolkitText("QPlatformTheme", "Cancel"), u"Cancel");
    form.mnuLanguages->Items(0)->Click();   // Deutsch
    if (ToolkitText("QPlatformTheme", "Cancel") == u"Cancel") GTEST_SKIP() << "no German translations of Qt installed";
    EXPECT_EQ(ToolkitText("QPlatformTheme", "Cancel"), u"Abbrechen");
    form.mnuLanguages->Items(1)->Click();
    EXPECT_EQ(ToolkitText("QPlatformTheme", "Cancel"), u"Cancel");
}

// The file dialogs' own question before a project file is replaced speaks the chosen language
// too; "No" keeps the file.
TEST_F(MainFormTest, FileDialogChecksFollowTheLanguage) {
    TempDir projects;
    const std::string existing = projects.File("old.fwk");
    WriteFileText(existing, "kept");
    TFormMain form;
    form.mnuLanguages->Items(0)->Click();   // Deutsch
    answer = IDNO;
    choices.push_back({W(existing)});
    form.mnuSaveProjectAs->Click();
    form.mnuLanguages->Items(1)->Click();
    EXPECT_EQ(messages, std::vector<WideString>{W(existing) + u" ist bereits vorhanden.\nM\u00F6chten Sie die Datei ersetzen?"});
    EXPECT_EQ(ReadFileText(existing), "kept");
}

// Save Project does not replace a project file that is set to read-only: it says so and asks for
// another name.
TEST_F(MainFormTest, SaveProjectRefusesAReadOnlyFile) {
    TempDir projects;
    const std::string locked = projects.File("locked.fwk");
    WriteFileText(locked, "kept");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    TFormMain form;
    answer = IDYES;
    choices.push_back({W(locked)});
    choices.push_back({W(projects.File("other.fwk"))});
    form.mnuSaveProjectAs->Click();
    EXPECT_EQ(messages, std::vector<WideString>{W(locked) + u"\nThis file is set to read-only.\nTry again with a different file name."});
    EXPECT_EQ(ReadFileText(locked), "kept");
    EXPECT_TRUE(FileExists(projects.File("other.fwk")));
}

// An animated GIF plays in the images page's preview: each step shows the next frame, composed as
// ImageMagick composes it, and after the last comes the first. A still image does not play.
// A phone's portrait photo previews upright, as its movie shows it: 16 x 24, red above blue.
TEST_F(MainFormTest, PreviewShowsAPhotoUpright) {
    TFormMain form;
    choices.push_back({W(Data + "portrait.jpg")});
    form.BtnAddGifClick();
    TIEBitmap& shown = *form.VuridArPreview->GetIEBitmap();
    ASSERT_EQ(shown.GetWidth(), 16);
    ASSERT_EQ(shown.GetHeight(), 24);
    const TRGB top = shown.GetPixelAsRGB(8, 4), bottom = shown.GetPixelAsRGB(8, 20);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
}

TEST_F(MainFormTest, PreviewPlaysAnAnimatedGIF) {
    TFormMain form;
    choices.push_back({W(Data + "pic.bmp"), W(Data + "anim.gif")});
    form.BtnAddGifClick();
    ASSERT_EQ(form.PreviewFrameCount(), 3);
    EXPECT_EQ(form.PreviewFrame(), 0);
    std::string shown;
    for (int step = 0; step < 4; ++step) {
        const TRGB pixel = form.VuridArPreview->GetIEBitmap()->GetPixelAsRGB(20, 15);
        shown += Format("srgb(%d,%d,%d)|", int(pixel.r), int(pixel.g), int(pixel.b));
        form.PreviewTimerTimer();
    }
    EXPECT_EQ(form.PreviewFrame(), 1);
    if (HaveTool("convert")) {
        const std::string frames = Shell("convert '" + Data + "anim.gif' -coalesce -format '%[pixel:p{20,15}]|' info:");
        EXPECT_EQ(shown, frames + frames.substr(0, frames.find('|') + 1));
    }
    form.LvGIF->SetSelected(form.LvGIF->Items().Item(0));
    form.LvGIFChange();
    EXPECT_EQ(form.PreviewFrameCount(), 0);
    // A PNG under a JPEG name shows as the PNG it is.
    TempDir inputs;
    WriteFile(inputs.File("photo.jpg"), ReadFile(Data + "alpha.png"));
    choices.push_back({W(inputs.File("photo.jpg"))});
    form.BtnAddGifClick();
    EXPECT_GT(form.VuridArPreview->GetIEBitmap()->GetWidth(), 1);
}

// A GIF whose frames carry no delay, as ImageMagick writes one when the delay follows the
// pictures: the preview paints its first frame on selection, then each next one in turn, and
// starts again from the first when the GIF is selected anew.
TEST_F(MainFormTest, PreviewPaintsAGIFFromItsFirstFrame) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick makes the GIF";
    TempDir inputs;
    const std::string anim = inputs.File("anim.gif");
    Shell("convert -size 16x16 xc:red xc:lime xc:blue -delay 10 '" + anim + "'");
    TFormMain form;
    form.Show();
    choices.push_back({W(anim), W(Data + "pic.bmp")});
    form.BtnAddGifClick();
    form.LvGIF->SetSelected(form.LvGIF->Items().Item(0));
    form.LvGIFChange();
    TIEBitmap& shown = *form.VuridArPreview->GetIEBitmap();
    ASSERT_EQ(shown.GetWidth(), 16);
    ASSERT_EQ(shown.GetHeight(), 16);
    const TRGB red{.b = 0, .g = 0, .r = 255};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(shown.GetPixelAsRGB(x, y), red) << x << "," << y;

    // What the view paints in its middle, where the small image sits.
    TVuridArView& view = *form.VuridArPreview;
    auto painted = [&] {
        TBitmap picture;
        picture.SetSize(view.Width(), view.Height());
        view.PaintTo(picture.Canvas(), 0, 0);
        const TRGB pixel = IEColorToRGB(picture.Canvas().Pixels(view.Width() / 2, view.Height() / 2));
        return pixel.r > 200 && pixel.g < 50 && pixel.b < 50   ? "red|"
               : pixel.g > 200 && pixel.r < 50 && pixel.b < 50 ? "lime|"
               : pixel.b > 200 && pixel.r < 50 && pixel.g < 50 ? "blue|"
                                                               : "other|";
    };
    std::string frames;
    for (int step = 0; step < 4; ++step) {
        frames += painted();
        form.PreviewTimerTimer();
    }
    EXPECT_EQ(frames, "red|lime|blue|red|");

    // Left on its last frame, then selected again: the first frame.
    form.PreviewTimerTimer();
    ASSERT_EQ(form.PreviewFrame(), 2);
    form.LvGIF->SetSelected(form.LvGIF->Items().Item(1));
    form.LvGIFChange();
    form.LvGIF->SetSelected(form.LvGIF->Items().Item(0));
    form.LvGIFChange();
    EXPECT_EQ(form.PreviewFrame(), 0);
    EXPECT_STREQ(painted(), "red|");
}

// On a 1366 x 768 screen, maximised under a desktop panel and a title bar (about 70 pixels), both
// option groups end inside the window, their lower borders included: the smallest the window may
// be made is no taller.
TEST_F(MainFormTest, OptionGroupsFitASmallScreen) {
    TFormMain form;
    form.Show();
    Application().ProcessMessages();
    EXPECT_LE(form.Constraints().MinHeight, 768 - 70);
    form.SetWindowState(TWindowState::wsNormal);
    form.SetBounds(0, 0, 1366, 768 - 70);
    for (TUniGroupBox* group : {form.GbxGif, form.GbxSWF}) {
        group->Parent()->Show();
        EXPECT_LE(group->Top() + group->Height(), group->Parent()->ClientHeight()) << A(group->Caption());
    }
}

// The task pages follow the window: made large, the list and the preview share the width and
// the height the options leave, and nothing overlaps or reaches outside; made as small as it
// goes, they are back at their design sizes at least.
TEST_F(MainFormTest, TheTaskPagesFollowTheWindowSize) {
    TFormMain form;
    form.Show();
    Application().ProcessMessages();
    form.SetWindowState(TWindowState::wsNormal);
    struct Page {
        TUniPanel* panel;
        TControl *list, *preview, *options;
    };
    for (const Page& page : {Page{form.PnlSWF, form.LvSWF, form.PnlSWFMidRight, form.GbxSWF},
                             Page{form.PnlGIF, form.LvGIF, form.VuridArPreview, form.GbxGif}}) {
        page.panel->Show();
        form.SetBounds(0, 0, 1600, 1000);
        const int width = page.panel->ClientWidth(), height = page.panel->ClientHeight();
        EXPECT_EQ(page.list->Width(), (width - 24) / 2);
        EXPECT_EQ(page.preview->Left() + page.preview->Width(), width - 8);
        EXPECT_EQ(page.preview->Height(), page.list->Height());
        EXPECT_EQ(page.options->Top(), page.list->Top() + page.list->Height() + 8);
        EXPECT_EQ(page.options->Top() + page.options->Height(), height - 8);
        EXPECT_EQ(layoutcheck::LayoutFaults(*page.panel), std::vector<std::string>{});
        form.SetBounds(0, 0, 1024, 500);
        EXPECT_GE(page.list->Width(), 360);
        EXPECT_GE(page.preview->Width(), 364);
        EXPECT_GE(page.list->Height(), 192);
        EXPECT_LT(page.list->Height(), 300);
        EXPECT_EQ(layoutcheck::LayoutFaults(*page.panel), std::vector<std::string>{});
    }
}

// Made as small as the user can make it, the window still shows the whole of both pages: the
// Convert buttons and the option groups lie inside it, with the margin below them.
TEST_F(MainFormTest, TheWindowMadeSmallStillShowsBothPages) {
    TFormMain form;
    form.Show();
    Application().ProcessMessages();
    form.SetWindowState(TWindowState::wsNormal);
    form.SetBounds(0, 0, 400, 300);
    for (TUniPanel* page : {form.PnlSWF, form.PnlGIF}) {
        page->Show();
        for (const TControl* control : {static_cast<TControl*>(form.BtnSWF2GIF), static_cast<TControl*>(form.BtnGif2SWF),
                                        static_cast<TControl*>(form.GbxSWF), static_cast<TControl*>(form.GbxGif)}) {
            if (control->Parent() != page) continue;
            EXPECT_LE(control->Left() + control->Width(), page->Width()) << A(control->Caption());
            // With the dialogs' usual 8 px margin below.
            EXPECT_LE(control->Top() + control->Height() + 8, page->Height()) << A(control->Caption());
        }
    }
}

// In German the file dialogs name their file kinds in German; the patterns stay as they are.
TEST_F(MainFormTest, FileDialogFiltersInTheChosenLanguage) {
    TFormMain form;
    form.mnuLanguages->Items(0)->Click();   // Deutsch
    auto recorder = std::make_unique<FilterRecorder>(choices, messages, answer);
    FilterRecorder& dialogs = *recorder;
    SetDialogProvider(std::move(recorder));
    const std::pair<std::function<void()>, WideString> cases[] = {
        {[&] { form.BtnAddGifClick(); },
         u"GIF-Bild (*.gif)|*.gif|Bilddateien (*.bmp,*.jpeg,*.jpg,*.gif,*.png)|*.bmp;*.jpeg;*.jpg;*.gif;*.png;"},
        {[&] { form.BtnAddSWFClick(); }, u"Flash-SWF (*.swf)|*.swf"},
        {[&] { form.BtnBrowseSoundClick(); }, u"Audiodateien (*.mp3,*.wav)|*.mp3;*.wav;|Alle Dateien (*.*)|*.*"},
        {[&] { form.mnuOpenProjectClick(); }, u"Projektdatei (*.fwk)|*.fwk"},
        {[&] { form.mnuSaveProjectAsClick(); }, u"Projekt-Konfigurationsdatei (*.fwk)|*.fwk"},
    };
    for (const auto& [open, filter] : cases) {
        dialogs.Filters.clear();
        open();
        EXPECT_EQ(dialogs.Filters, std::vector<WideString>{filter});
    }
    EXPECT_TRUE(messages.empty());
}
