// Project files: a round trip of every option and both lists, the document as written, the
// lenient and the failing loads, and a failed save that keeps the previous project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/AppSettings.h"
#include "app/GIF2SWFOptionControls.h"
#include "app/Project.h"
#include "app/SWF2GIFOptionControls.h"
#include "controls/BMSpinEdit.h"
#include "controls/UniComCtrls.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "SWFTestText.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

// Records message boxes instead of showing them.
struct Boxes : IDialogProvider {
    std::vector<WideString>* texts;
    std::vector<WideString> fileAnswer;
    int boxAnswer = IDOK;
    explicit Boxes(std::vector<WideString>* Texts) : texts(Texts) {}
    bool ChooseFiles(const TFileDialogRequest&, std::vector<WideString>& files, int&) override {
        files = fileAnswer;
        return !fileAnswer.empty();
    }
    bool ChooseFolder(const WideString&, const WideString&, WideString&) override { return false; }
    bool ChooseColor(TColor&, std::vector<TColor>&, bool) override { return false; }
    int MessageBox(const WideString& text, const WideString&, uint32_t) override {
        texts->push_back(text);
        return boxAnswer;
    }
};

// The program's folder holds the shipped German file, chosen in a settings folder of its own,
// for as long as this lives.
struct GermanProgram {
    TempDir program, config;
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.Path()};
    GermanProgram() {
        std::filesystem::create_directories(program.File("languages"));
        std::filesystem::copy_file(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini",
                                   program.File("languages/Deutsch.ini"));
        SetExeFolderOverride(program.Path());
        SaveLanguageSetting("Deutsch.ini");
    }
    ~GermanProgram() { SetExeFolderOverride(""); }
    GermanProgram(const GermanProgram&) = delete;
    GermanProgram& operator=(const GermanProgram&) = delete;
};

struct Window {
    std::vector<std::unique_ptr<TPreloaderTemplate>> templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    TUniPanel panel;
    TGIF2SWFOptionControls gif{panel, templates, u"/out"};
    TSWF2GIFOptionControls swf{panel, u"/out"};
    TUniListView* lvGIF = new TUniListView(&panel);
    TUniListView* lvSWF = new TUniListView(&panel);
    TProjectWindow project{gif, swf, *lvGIF, *lvSWF, u"/home/user/output/"};
    std::vector<WideString> boxes;
    Boxes* provider = new Boxes(&boxes);
    Window() { SetDialogProvider(std::unique_ptr<Boxes>(provider)); }
    ~Window() { SetDialogProvider(nullptr); }
};

void AddItem(TCustomListView& List, const WideString& Folder, const WideString& Name) {
    TListItem* item = List.Items().Add();
    item->SetCaption(Name);
    item->SetSubItems({Folder});
}

std::vector<WideString> Paths(TCustomListView& List) {
    std::vector<WideString> paths;
    for (int i = 0; i < List.Items().Count(); ++i) paths.push_back(List.Items()[i]->SubItems()[0] + List.Items()[i]->Caption());
    return paths;
}

}  // namespace

// Every option comes back after a save and a load, and the lists hold their entries twice (loading
// appends).
TEST(Project, SaveAndLoadRoundTrip) {
    ASSERT_TRUE(offscreen);
    TempDir dir;
    Window w;
    ASSERT_EQ(w.templates.size(), 2u);
    AddItem(*w.lvGIF, u"/pics/", u"a b.gif");
    AddItem(*w.lvGIF, u"/pics/ü/", u"c&d.png");
    AddItem(*w.lvSWF, u"/movies/", u"intro.swf");
    w.gif.ChkMovieURL->SetChecked(true);
    w.gif.EditMovieURL->SetText(u"https://example.org/?a=1&b=<2>");
    w.gif.UpDownGIFFramerate->SetPosition(15);
    w.gif.CmbVersion->SetItemIndex(0);
    w.gif.CmbPreLoader->SetItemIndex(1);
    w.gif.CmbPreLoaderChange();
    w.gif.RdoGifSameFolder->SetChecked(true);
    w.templates[1]->Params[0].Value = u"0x123456";
    w.swf.ChkSWFFramerate->SetChecked(false);
    w.swf.UpDownFrameRate->SetPosition(12);
    w.swf.RdoSWF2Image->SetChecked(true);
    w.swf.CmbImageFormat->SetItemIndex(1);
    w.swf.CmbDither->SetItemIndex(3);
    w.swf.ChkLoopSWF->SetChecked(true);
    w.swf.UpDownLoopSWF->SetPosition(3);
    w.swf.UpDownMaxFrames->SetPosition(30);
    w.swf.RdoFrameByFrame->SetChecked(true);
    w.swf.EditSWFOutputFolder->SetText(u"/elsewhere/");

    TGIF2SWFOption gifBefore;
    TSWF2GIFOption swfBefore;
    w.gif.FillGIF2SWFOption(gifBefore);
    w.swf.FillSWF2GIFOption(swfBefore);
    const std::string file = dir.File("my.fwk");
    ASSERT_TRUE(SaveProject(file, w.project));
    KeepArtifact(file, "project-round-trip.fwk");

    // The document as other readers see it.
    const std::string xml = ReadFileText(file);
    EXPECT_NE(xml.find("<file name=\"/pics/ü/c&amp;d.png\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("iFramerate=\"15\""), std::string::npos);
    EXPECT_NE(xml.find("<swf2gif>"), std::string::npos);
    EXPECT_NE(xml.find("bFrameRate=\"False\""), std::string::npos);
    EXPECT_NE(xml.find("StrTemplate=\"" + A(w.templates[1]->Name) + "\""), std::string::npos);
    if (HaveTool("xmllint")) Shell("xmllint --noout " + file);

    // Change everything, then load.
    w.gif.ChkMovieURL->SetChecked(false);
    w.gif.EditMovieURL->SetText(u"");
    w.gif.UpDownGIFFramerate->SetPosition(30);
    w.gif.CmbPreLoader->SetItemIndex(0);
    w.gif.CmbPreLoaderChange();
    w.templates[1]->Params[0].Value = u"0x000000";
    w.swf.RdoSWF2GIF->SetChecked(true);
    w.swf.RdoManual->SetChecked(true);
    w.swf.UpDownMaxFrames->SetPosition(5);
    ASSERT_TRUE(LoadProject(file, w.project));
    EXPECT_TRUE(w.boxes.empty());

    TGIF2SWFOption gifAfter;
    TSWF2GIFOption swfAfter;
    w.gif.FillGIF2SWFOption(gifAfter);
    w.swf.FillSWF2GIFOption(swfAfter);
    EXPECT_EQ(gifAfter.bURL, gifBefore.bURL);
    EXPECT_EQ(gifAfter.StrURL, gifBefore.StrURL);
    EXPECT_EQ(gifAfter.iFramerate, 15);
    EXPECT_EQ(gifAfter.iVersion, 0);
    EXPECT_EQ(gifAfter.StrPL, gifBefore.StrPL);
    EXPECT_EQ(gifAfter.iOutputFolder, 0);
    EXPECT_EQ(w.templates[1]->Params[0].Value, u"0x123456");
    EXPECT_EQ(swfAfter.bFrameRate, false);
    EXPECT_EQ(swfAfter.iFrameRate, 12);
    EXPECT_EQ(swfAfter.iConvertMode, 1);
    EXPECT_EQ(swfAfter.iImageFormat, 1);
    EXPECT_EQ(swfAfter.iDither, 3);
    EXPECT_EQ(swfAfter.bLoop, true);
    EXPECT_EQ(swfAfter.iLoop, 3);
    EXPECT_EQ(swfAfter.iMaxFrame, 30);
    EXPECT_EQ(swfAfter.iMode, 1);
    EXPECT_EQ(swfAfter.StrOutputFolder, u"/elsewhere/");
    EXPECT_EQ(Paths(*w.lvGIF), (std::vector<WideString>{u"/pics/a b.gif", u"/pics/ü/c&d.png", u"/pics/a b.gif",
                                                         u"/pics/ü/c&d.png"}));
    EXPECT_EQ(Paths(*w.lvSWF), (std::vector<WideString>{u"/movies/intro.swf", u"/movies/intro.swf"}));
}

// A bare "gif2swf" document loads; absent "iFramerate" keeps the current rate and absent
// "StrOutputFolder" gives the default folder; a missing required attribute ends the load with a
// message; a missing file is no error.
TEST(Project, LenientAndFailingLoads) {
    ASSERT_TRUE(offscreen);
    TempDir dir;
    Window w;
    w.gif.UpDownGIFFramerate->SetPosition(20);
    const std::string bare = dir.File("bare.fwk");
    WriteFileText(bare,
                  "<gif2swf><giffiles><file name=\"/x/y.gif\"/></giffiles>"
                  "<basic bURL=\"True\" StrURL=\"u\" StrTarget=\"_self\" bURLClickTAG=\"False\" bJPEGQuality=\"True\" "
                  "iJPEGQuality=\"60\" iVersion=\"1\" bLoop=\"True\" iLoop=\"2\" bBgSound=\"False\" StrBgSound=\"\" "
                  "bBgSoundLoop=\"False\" iBgSoundLoop=\"1\" iOutputFolder=\"7\" bCreateHTML=\"False\"/></gif2swf>");
    ASSERT_TRUE(LoadProject(bare, w.project));
    TGIF2SWFOption option;
    w.gif.FillGIF2SWFOption(option);
    EXPECT_TRUE(option.bURL);
    EXPECT_EQ(option.iFramerate, 20);
    EXPECT_EQ(option.iJPEGQuality, 60);
    EXPECT_EQ(option.iOutputFolder, 1);
    EXPECT_EQ(option.StrOutputFolder, u"/home/user/output/");
    EXPECT_EQ(Paths(*w.lvGIF), std::vector<WideString>{u"/x/y.gif"});

    const std::string lacking = dir.File("lacking.fwk");
    WriteFileText(lacking, "<options><swf2gif><basic bFrameRate=\"True\"/></swf2gif></options>");
    EXPECT_FALSE(LoadProject(lacking, w.project));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].substr(0, 7), u"Error: ");

    WriteFileText(dir.File("bad.fwk"), "<options><gif2swf>");
    EXPECT_FALSE(LoadProject(dir.File("bad.fwk"), w.project));
    EXPECT_EQ(w.boxes.size(), 2u);
    EXPECT_TRUE(LoadProject(dir.File("none.fwk"), w.project));
    EXPECT_EQ(w.boxes.size(), 2u);
}

// A load that fails says which file and what in it is wrong: a setting missing or holding no value
// of its kind (by name and value), a file the XML reader cannot read, a file with no project in it.
TEST(Project, FailedLoadsSayWhatIsWrong) {
    ASSERT_TRUE(offscreen);
    TempDir dir;
    Window w;
    const std::string swfBasic = "<options><swf2gif><basic bFrameRate=\"True\" iFrameRate=\"24\" ";
    const struct {
        std::string content;
        std::string message;   // after "Error: " and the file's path
    } cases[] = {
        {"<options><swf2gif><basic bFrameRate=\"True\"/></swf2gif></options>", ": the setting iFrameRate is missing"},
        {swfBasic + "iConvertMode=\"GIF\"/></swf2gif></options>",
         ": the setting iConvertMode holds \"GIF\", which is not a number"},
        {swfBasic + "iConvertMode=\"2147483648\"/></swf2gif></options>",
         ": the setting iConvertMode holds \"2147483648\", which is out of range"},
        {swfBasic + "iConvertMode=\"-1e10\"/></swf2gif></options>",
         ": the setting iConvertMode holds \"-1e10\", which is out of range"},
        {"<gif2swf><basic bURL=\"yes\"/></gif2swf>", ": the setting bURL holds \"yes\", which is neither True nor False"},
        {"<options><gif2swf>", ": the file is damaged or is not a project file ("},
        {"", ": the file is damaged or is not a project file ("},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>", ": the file holds no project settings"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File("bad.fwk");
        WriteFileText(file, c.content);
        w.boxes.clear();
        EXPECT_FALSE(LoadProject(file, w.project)) << c.content;
        ASSERT_EQ(w.boxes.size(), 1u) << c.content;
        const std::string expected = "Error: " + file + c.message;
        EXPECT_EQ(A(w.boxes[0]).substr(0, expected.size()), expected) << c.content;
    }

    // In German, from the language file.
    const GermanProgram german;
    const std::string file = dir.File("range.fwk");
    WriteFileText(file, swfBasic + "iConvertMode=\"2147483648\"/></swf2gif></options>");
    w.boxes.clear();
    EXPECT_FALSE(LoadProject(file, w.project));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0], W("Fehler: " + file + ": die Einstellung iConvertMode enthält \"2147483648\", was außerhalb des gültigen Bereichs liegt"));
}

// A save that cannot be written reports the error and leaves the earlier project in place.
TEST(Project, FailedSaveKeepsThePreviousProject) {
    ASSERT_TRUE(offscreen);
    TempDir dir;
    Window w;
    const std::string file = dir.File("keep.fwk");
    WriteFileText(file, "<options/>");
    // A file of the user's named like a temporary file is no part of the save.
    WriteFileText(file + ".part", "mine");
    // The disk fills part-way through the project.
    const auto failedSave = [&](std::string* reason) {
        ScopedFileSizeLimit full(100);
        return SaveProject(file, w.project, reason);
    };
    EXPECT_FALSE(failedSave(nullptr));
    EXPECT_EQ(ReadFileText(file), "<options/>");
    EXPECT_EQ(ReadFileText(file + ".part"), "mine");
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0], W("Error: " + file + ": the project could not be saved (File too large)"));

    // In German the system's reason is German too, from the system or from the language file.
    const GermanProgram german;
    std::string reason;
    EXPECT_FALSE(failedSave(&reason));
    EXPECT_FALSE(failedSave(nullptr));
    EXPECT_EQ(reason, "Die Datei ist zu gro\u00DF");
    ASSERT_EQ(w.boxes.size(), 2u);
    EXPECT_EQ(w.boxes[1], W("Fehler: " + file + ": das Projekt konnte nicht gespeichert werden (Die Datei ist zu gro\u00DF)"));
    EXPECT_EQ(ReadFileText(file), "<options/>");
}

// The commands: Save Project adds the extension, Open Project adds the chosen file's lists, New
// Project empties the lists and loads default.fwk only after a Yes.
TEST(Project, Commands) {
    ASSERT_TRUE(offscreen);
    TempDir dir;
    Window w;
    AddItem(*w.lvSWF, u"/m/", u"a.swf");
    w.provider->fileAnswer = {W(dir.File("saved"))};
    ASSERT_TRUE(SaveProjectAs(w.project));
    ASSERT_TRUE(std::filesystem::exists(dir.File("saved.fwk")));
    w.provider->fileAnswer = {W(dir.File("saved.fwk"))};
    ASSERT_TRUE(OpenProject(w.project));
    EXPECT_EQ(w.lvSWF->Items().Count(), 2);

    std::filesystem::copy_file(dir.File("saved.fwk"), dir.File(DefaultProjectName));
    w.provider->boxAnswer = IDNO;
    EXPECT_FALSE(NewProject(w.project, dir.Path()));
    EXPECT_EQ(w.lvSWF->Items().Count(), 2);
    w.provider->boxAnswer = IDYES;
    EXPECT_TRUE(NewProject(w.project, dir.Path()));
    EXPECT_EQ(w.lvSWF->Items().Count(), 1);
}
