// The secondary windows: update prompt and settings, the result window's shell use, and the
// batch run through the progress and result windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppSettings.h"
#include "app/GIF2SWFBatch.h"
#include "app/Languages.h"
#include "app/SecondaryForms.h"
#include "forms/tests/LayoutCheck.h"
#include "controls/BMSpinEdit.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/ExtCtrls.h"
#include "shell/Shell.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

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

class Messages : public IDialogProvider {
public:
    explicit Messages(std::vector<WideString>& Shown) : Shown_(Shown) {}
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>&, int&) override { return false; }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor&, std::vector<TColor>&, bool) override { return false; }
    int MessageBox(const WideString& Text, const WideString&, uint32_t) override {
        Shown_.push_back(Text);
        return IDOK;
    }

private:
    std::vector<WideString>& Shown_;
};

// Private settings, a recording shell, recorded message boxes and modal windows answered by
// a hook of the test.
class SecondaryFormsTest : public ::testing::Test {
protected:
    TempDir config, data, program;
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.Path()};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.Path()};
    std::vector<WideString> opened, messages;
    std::function<TModalResult(TCustomForm&)> modal = [](TCustomForm&) { return mrOk; };
    void SetUp() override {
        ASSERT_TRUE(offscreen);
        SetExeFolderOverride(program.Path());
        SetShell(std::make_unique<RecordingShell>(opened));
        SetDialogProvider(std::make_unique<Messages>(messages));
        TCustomForm::ModalHook = [this](TCustomForm& form) { return modal(form); };
    }
    void TearDown() override {
        TCustomForm::ModalHook = nullptr;
        SetDialogProvider(nullptr);
        SetShell(nullptr);
        SetExeFolderOverride("");
    }
};

}  // namespace

TEST_F(SecondaryFormsTest, UpdatePromptCountsDaysAndStoresSettingsOnlyOnOK) {
    WriteUpdateDate(Date() - 3);
    WriteAutoUpdate(false);
    TFormCheckUpdate settings;
    TFormUpdate prompt(nullptr, settings);
    EXPECT_EQ(prompt.LblUpdateInfo->Caption(), u"The last time you ran this check was 3 day(s) ago.");

    modal = [&](TCustomForm&) {
        EXPECT_FALSE(settings.RdoCheckAuto->Checked());
        EXPECT_EQ(settings.SpinEditUpdateDays->Value(), 15);
        settings.SpinEditUpdateDays->SetValue(30);
        return mrCancel;
    };
    prompt.BtnSettingClick();
    EXPECT_EQ(ReadUpdateDays(), 15) << "Cancel stores nothing";

    modal = [&](TCustomForm&) {
        settings.RdoCheckAuto->SetChecked(true);
        settings.SpinEditUpdateDays->SetValue(7);
        return mrOk;
    };
    prompt.BtnSettingClick();
    EXPECT_TRUE(ReadAutoUpdate());
    EXPECT_EQ(ReadUpdateDays(), 7);

    prompt.BtnYesClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(A(opened[0]).ends_with("update/update.php?productid=4&version=1.6")) << A(opened[0]);
}

TEST_F(SecondaryFormsTest, BatchShowsFailuresAndTheResultFolder) {
    TempDir input, output;
    // A PNG cut short after its header: the header reads, the pixels do not.
    Bytes png = ReadFile(std::string(FW_TEST_DATA) + "/alpha.png");
    png.resize(60);
    WriteFile(input.File("cut.png"), png);
    TGIF2SWFOption option;
    option.StrOutputFolder = W(output.Path());
    TFormResult result;
    const TLanguageFile language(GetLanguageFilePath());
    auto progress = std::make_unique<TFormConvertProcessing>(nullptr, language);
    const TFormConvertProcessing* first = progress.get();

    result.ChkFolder->SetChecked(true);
    RunGIF2SWFBatch({input.File("cut.png"), std::string(FW_TEST_DATA) + "/pic.bmp"}, option,
                    TGIF2SWFBatchWindows{progress, result}, language, TProgressTexts(), "");
    EXPECT_NE(progress.get(), first) << "every batch gets a fresh progress window";
    EXPECT_EQ(A(result.LblFolder->Caption()), output.Path());
    EXPECT_EQ(opened, (std::vector<WideString>{W(output.Path())})) << "the folder opens when the box is checked";
    EXPECT_TRUE(FileExists(output.File("pic.swf")));
    EXPECT_FALSE(FileExists(output.File("cut.swf")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(A(messages[0]).starts_with("cut.png: ")) << A(messages[0]);
}

// The batch's problems come in one message, failures first, each line ending as a sentence does;
// a batch without any shows none.
TEST_F(SecondaryFormsTest, BatchProblemsComeInOneMessageOfSentences) {
    const TLanguageFile language(GetLanguageFilePath());
    TBatchResult batch;
    ShowBatchProblems(batch, language);
    EXPECT_TRUE(messages.empty());
    batch.Warnings = {u"cut.gif: the file was cut short: the movie holds the 3 frames before the cut", u"odd.gif: said whole."};
    batch.Errors = {u"pic.bmp: cannot write pic.swf (Permission denied)"};
    ShowBatchProblems(batch, language);
    EXPECT_EQ(messages, std::vector<WideString>{u"pic.bmp: cannot write pic.swf (Permission denied).\n"
                                                u"cut.gif: the file was cut short: the movie holds the 3 frames before the cut.\n"
                                                u"odd.gif: said whole.\n"});
}

// The result window keeps its wrapped labels at their width: the title takes two lines, not one
// word per line, and neither label runs into the controls below.
TEST_F(SecondaryFormsTest, ResultWindowWrapsItsTextsAtTheirWidth) {
    TFormResult result;
    const int width = result.LblTitle->Width();
    const int line = layoutcheck::MeasureText(*result.LblTitle, u"X", 0).cy;
    // An empty caption on the way leaves the label's width alone.
    result.LblFolder->SetCaption(u"");
    result.LblFolder->SetCaption(u"/home/someone/.local/share/Varnel Software/Flickwright/output/");
    EXPECT_EQ(result.LblFolder->Width(), width);
    EXPECT_LE(result.LblFolder->TextExtent(result.LblFolder->Caption()).cy, result.LblFolder->Height());
    for (const char* name : {"English.ini", "Deutsch.ini"}) {
        result.ApplyLanguage(TLanguageFile(std::string(FW_TEST_DATA) + "/../../languages/" + name));
        EXPECT_EQ(result.LblTitle->Width(), width) << name;
        EXPECT_LE(result.LblTitle->Height(), 2 * line) << name;
        EXPECT_EQ(layoutcheck::LayoutFaults(result), std::vector<std::string>{}) << name;
    }
}

// The other dialogs show their texts whole in each shipped language, inside the window and clear
// of each other; a window that is shown ends below its lowest control with the margin it keeps
// above its first (its size is that of its client area, not of a frame round it).
TEST_F(SecondaryFormsTest, DialogsFitTheirTexts) {
    WriteUpdateDate(Date() - 1234);
    TFormAbout about;
    TFormCheckUpdate settings;
    TFormUpdate prompt(nullptr, settings);
    TFormProcessing processing;
    TFormResult result;
    for (const char* name : {"English.ini", "Deutsch.ini"}) {
        const TLanguageFile language(std::string(FW_TEST_DATA) + "/../../languages/" + name);
        TFormConvertProcessing progress(nullptr, language);
        about.ApplyLanguage(language);
        settings.ApplyLanguage(language);
        prompt.ApplyLanguage(language);
        processing.ApplyLanguage(language);
        for (const TCustomForm* form : std::initializer_list<const TCustomForm*>{&about, &settings, &prompt, &processing, &progress})
            EXPECT_EQ(layoutcheck::LayoutFaults(*form), std::vector<std::string>{}) << A(form->Caption()) << " " << name;
        for (const TCustomForm* form : std::initializer_list<const TCustomForm*>{&about, &settings, &prompt, &progress, &result}) {
            int above = form->ClientHeight(), lowest = 0;
            for (int i = 0; i < form->ControlCount(); ++i) {
                above = std::min(above, form->Controls(i)->Top());
                lowest = std::max(lowest, form->Controls(i)->BoundsRect().Bottom);
            }
            EXPECT_EQ(form->ClientHeight() - lowest, above) << A(form->Caption());
        }
    }
}

// The result window says how the batch ended; the folder and its check box show only when
// something was written.
TEST_F(SecondaryFormsTest, ResultWindowSaysHowTheBatchEnded) {
    struct Row {
        bool cancelled;
        int converted, count, failed;
        bool written;
        const char16_t* title;
    };
    const Row rows[] = {
        {false, 3, 3, 0, true, u"Conversion Finished! Converted files are saved in the following directory:"},
        {true, 5, 30, 0, true, u"Conversion cancelled after 5 of 30 files. Converted files are saved in the following directory:"},
        {true, 0, 30, 0, false, u"Conversion cancelled after 0 of 30 files. Nothing was converted: no file was written."},
        {false, 2, 3, 1, true, u"Conversion finished; 1 of 3 files failed. Converted files are saved in the following directory:"},
        {false, 0, 2, 2, false, u"Conversion finished; 2 of 2 files failed. Nothing was converted: no file was written."},
    };
    TFormResult result;
    WideString shownTitle;
    bool folderShown = false, boxShown = false;
    modal = [&](TCustomForm&) {
        shownTitle = result.LblTitle->Caption();
        folderShown = result.LblFolder->Visible();
        boxShown = result.ChkFolder->Visible();
        return mrOk;
    };
    for (const Row& row : rows) {
        TBatchResult batch;
        batch.Cancelled = row.cancelled;
        batch.Converted = row.converted;
        batch.Count = row.count;
        batch.Errors.assign(size_t(row.failed), u"x: failed");
        if (row.written) batch.Written = {"/out/a.swf"};
        batch.ResultFolder = "/out/";
        shownTitle.clear();
        result.ShowBatchResult(batch);
        EXPECT_EQ(shownTitle, row.title);
        EXPECT_EQ(folderShown, row.written) << A(row.title);
        EXPECT_EQ(boxShown, row.written) << A(row.title);
        EXPECT_EQ(layoutcheck::LayoutFaults(result), std::vector<std::string>{}) << A(row.title);
    }
    result.ApplyLanguage(TLanguageFile(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini"));
    TBatchResult cancelled;
    cancelled.Cancelled = true;
    cancelled.Converted = 5;
    cancelled.Count = 30;
    cancelled.Written = {"/out/a.swf"};
    result.ShowBatchResult(cancelled);
    EXPECT_EQ(shownTitle, u"Konvertierung nach 5 von 30 Dateien abgebrochen. Die konvertierten Dateien liegen in diesem Ordner:");
}

// A batch whose every file failed still ends in the result window, which says that nothing was
// written.
TEST_F(SecondaryFormsTest, BatchWhereEveryFileFailedSaysSo) {
    TempDir input, output;
    WriteFileText(input.File("bad.png"), "not an image at all");
    TGIF2SWFOption option;
    option.StrOutputFolder = W(output.Path());
    TFormResult result;
    const TLanguageFile language(GetLanguageFilePath());
    auto progress = std::make_unique<TFormConvertProcessing>(nullptr, language);
    WideString shownTitle;
    modal = [&](TCustomForm& form) {
        if (&form == &result) shownTitle = result.LblTitle->Caption();
        return mrOk;
    };
    RunGIF2SWFBatch({input.File("bad.png")}, option, TGIF2SWFBatchWindows{progress, result}, language,
                    TProgressTexts(), "");
    EXPECT_EQ(shownTitle, u"Conversion finished; 1 of 1 files failed. Nothing was converted: no file was written.");
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(FolderEntries(output.Path()).empty());
}

// Return presses a dialog's default button and Escape its cancel button, from whichever control
// has the focus.
TEST_F(SecondaryFormsTest, ReturnAndEscapeAnswerTheDialogs) {
    TFormAbout about;
    TFormCheckUpdate settings;
    TFormUpdate prompt(nullptr, settings);
    TFormResult result;
    const TLanguageFile language(GetLanguageFilePath());
    TFormConvertProcessing progress(nullptr, language);
    // Buttons take keys only in a window that is shown.
    for (TCustomForm* form : std::initializer_list<TCustomForm*>{&about, &settings, &prompt, &result, &progress})
        form->Show();
    struct Row {
        TCustomForm& form;
        TWinControl& focus;
        uint16_t key;
        TModalResult expected;
    };
    const Row rows[] = {
        {about, *about.BtnOk, VK_ESCAPE, mrOk},
        {about, *about.BtnOk, VK_RETURN, mrOk},
        {settings, *settings.RdoCheckAuto, VK_RETURN, mrOk},
        {settings, *settings.RdoCheckAuto, VK_ESCAPE, mrCancel},
        {prompt, *prompt.BtnSetting, VK_ESCAPE, mrCancel},
        {result, *result.ChkFolder, VK_RETURN, mrOk},
        {result, *result.ChkFolder, VK_ESCAPE, mrOk},
    };
    for (const Row& row : rows) {
        row.form.SetModalResult(mrNone);
        row.focus.Perform(WM_KEYDOWN, row.key, 0);
        EXPECT_EQ(row.form.ModalResult(), row.expected) << row.form.ClassName() << " " << row.key;
    }
    EXPECT_TRUE(opened.empty());
    // Return on the update prompt is Yes: the update page opens.
    prompt.Perform(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(opened.size(), 1u);
    // Escape cancels the images batch.
    progress.btnCancel->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(progress.Cancelled());
}

// The texts of the secondary windows that open something are link labels, as the main window's
// help link is (Tab reaches them), and a click opens their address.
TEST_F(SecondaryFormsTest, ClickableLabelsLookLikeLinks) {
    TFormAbout about(nullptr);
    TFormResult result(nullptr);
    result.ResultFolder = config.Path();
    result.LblFolder->SetCaption(W(config.Path()));
    int links = 0;
    for (TCustomForm* form : std::initializer_list<TCustomForm*>{&about, &result})
        for (int i = 0; i < form->ControlCount(); ++i) {
            EXPECT_FALSE(dynamic_cast<TUniLabel*>(form->Controls(i)) && form->Controls(i)->OnClick)
                << A(form->Controls(i)->Caption()) << " opens something but Tab cannot reach it";
            auto* label = dynamic_cast<TLinkLabel*>(form->Controls(i));
            if (!label) continue;
            ++links;
            EXPECT_TRUE(label->TabStop()) << A(label->Caption());
            const size_t before = opened.size();
            label->Click();
            EXPECT_EQ(opened.size(), before + 1) << A(label->Caption());
        }
    // The about window's web addresses have no pages: they are left out.
    EXPECT_EQ(links, 1);
    for (TUniLabel* address : {about.LblWebsite, about.LblWebsiteURL, about.LblContactUs, about.LblContactUsURL})
        EXPECT_FALSE(address->Visible());
}

// The dialogs open with the focus on their default button, wherever it was left the last time:
// Enter does what the window proposes (on the result window it closes it and opens nothing), and
// Tab goes on from there.
TEST_F(SecondaryFormsTest, DialogsOpenWithTheFocusOnTheDefaultButton) {
    TFormResult result;
    result.ResultFolder = config.Path();
    result.Show();
    EXPECT_EQ(result.ActiveControl(), result.BtnClose);
    result.BtnClose->Perform(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(result.ModalResult(), mrOk);
    EXPECT_TRUE(opened.empty());
    result.BtnClose->Perform(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(result.ActiveControl(), result.LblFolder);
    result.Hide();

    TFormCheckUpdate settings;
    TFormUpdate prompt(nullptr, settings);
    prompt.Show();
    EXPECT_EQ(prompt.ActiveControl(), prompt.BtnYes);
    prompt.SetActiveControl(prompt.BtnNo);
    prompt.Hide();
    prompt.Show();
    EXPECT_EQ(prompt.ActiveControl(), prompt.BtnYes);
    prompt.Hide();
}

// Where no program opens folders, "View converted files" and the folder link say so and name the
// folder, in the user's language, instead of doing nothing.
TEST_F(SecondaryFormsTest, NoFolderProgramIsSaidWithTheFolder) {
    struct NoOpener : IShell {
        std::vector<WideString>* tried;
        bool Open(const WideString& Target) override {
            tried->push_back(Target);
            return false;
        }
    };
    std::vector<WideString> tried;
    auto shell = std::make_unique<NoOpener>();
    shell->tried = &tried;
    SetShell(std::move(shell));
    TFormResult result;
    result.ChkFolder->SetChecked(true);
    result.ShowResult("/srv/flickwright/output/");
    result.LblFolderClick();
    result.ChkFolder->SetChecked(false);
    result.ShowResult("/srv/flickwright/output/");
    EXPECT_EQ(tried, (std::vector<WideString>{u"/srv/flickwright/output/", u"/srv/flickwright/output/"}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], u"No program to open folders was found. The folder is /srv/flickwright/output/");
    EXPECT_EQ(messages[1], messages[0]);

    messages.clear();
    std::filesystem::create_directories(program.File("languages"));
    std::filesystem::copy_file(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini", program.File("languages/Deutsch.ini"));
    SaveLanguageSetting("Deutsch.ini");
    result.LblFolderClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"Es wurde kein Programm zum \u00D6ffnen von Ordnern gefunden. Der Ordner ist /srv/flickwright/output/");
    // A shell that opens it says nothing.
    SetShell(std::make_unique<RecordingShell>(opened));
    result.LblFolderClick();
    EXPECT_EQ(messages.size(), 1u);

    // An opener that ends later without a program: the message comes then, on the window's thread.
    struct LateFailure : IShell {
        bool Open(const WideString&) override { return true; }
        bool OpenWatched(const WideString&, std::function<void(bool)> OnEnded) override {
            std::thread([OnEnded] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                OnEnded(false);
            }).detach();
            return true;
        }
    };
    SetShell(std::make_unique<LateFailure>());
    messages.clear();
    result.LblFolderClick();
    EXPECT_TRUE(messages.empty());
    for (int i = 0; i < 500 && messages.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Application().ProcessMessages();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], u"Es wurde kein Programm zum \u00D6ffnen von Ordnern gefunden. Der Ordner ist /srv/flickwright/output/");
}

// The about and result windows show the program's picture from the resources beside the program,
// inside the window and clear of its other controls; without the file they open without it.
TEST_F(SecondaryFormsTest, AboutAndResultShowTheProgramsPicture) {
    const auto check = [](TCustomForm& form, TImage* picture, bool shown) {
        SCOPED_TRACE(A(form.Caption()));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Picture().Graphic() != nullptr, shown);
        EXPECT_EQ(layoutcheck::LayoutFaults(form), std::vector<std::string>{});
        if (!shown) return;
        // The icon's face is blue at its centre (the shipped picture is drawn so).
        TBitmap window;
        window.SetSize(form.ClientWidth(), form.ClientHeight());
        form.PaintTo(window.Canvas(), 0, 0);
        const TRect place = picture->BoundsRect();
        const COLORREF face = COLORREF(window.Canvas().Pixels(place.Left + 4 * picture->Width() / 10,
                                                              place.Top + picture->Height() / 6));
        EXPECT_GT(GetBValue(face), 150);
        EXPECT_LT(GetRValue(face), 100);
    };
    {
        TFormAbout about;
        TFormResult result;
        check(about, about.ImgProgram, false);
        check(result, result.ImgProgram, false);
    }
    ForceDirectories(program.Path() + "resources");
    WriteFile(program.Path() + "resources/flickwright.png",
              ReadFile(std::string(FW_TEST_DATA) + "/../../resources/flickwright.png"));
    TFormAbout about;
    TFormResult result;
    check(about, about.ImgProgram, true);
    check(result, result.ImgProgram, true);
}
