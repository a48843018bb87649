// File, folder and colour dialogs and message boxes through a scripted provider: the rules
// around the answers are ours and hold for every provider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "FormsTestSupport.h"
#include "forms/QtBackend.h"
#include "testsupport/TestSupport.h"

namespace {

using formstest::ScriptedDialogs;

struct DialogFixture {
    ScriptedDialogs* script;
    testsupport::TempDir dir;
    DialogFixture() {
        auto provider = std::make_unique<ScriptedDialogs>();
        script = provider.get();
        SetDialogProvider(std::move(provider));
        std::ofstream(dir.File("old.swf")) << "x";
        std::ofstream(dir.File("a.gif")) << "x";
    }
    ~DialogFixture() { SetDialogProvider(nullptr); }
    WideString Path(const std::string& name) const { return UTF8Decode(dir.File(name)); }
};

TEST(OpenDialogs, MultipleFilesAndTheRequestThatAskedForThem) {
    DialogFixture f;
    TOpenDialog dialog;
    dialog.SetFilter(u"Images|*.gif;*.png|All files|*.*");
    dialog.SetFilterIndex(2);
    dialog.SetTitle(u"Add images");
    dialog.SetOptions(dialog.Options() | ofAllowMultiSelect | ofFileMustExist);
    f.script->fileAnswers.push_back({f.Path("a.gif"), f.Path("old.swf")});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Files(), (std::vector<WideString>{f.Path("a.gif"), f.Path("old.swf")}));
    EXPECT_EQ(dialog.FileName(), f.Path("a.gif"));
    ASSERT_EQ(f.script->fileRequests.size(), 1u);
    const TFileDialogRequest& request = f.script->fileRequests[0];
    EXPECT_FALSE(request.Save);
    EXPECT_TRUE(request.MultiSelect);
    EXPECT_EQ(request.FilterIndex, 2);
    EXPECT_EQ(request.Filter, u"Images|*.gif;*.png|All files|*.*");
    EXPECT_FALSE(dialog.Execute());   // cancelled: nothing left in the script
}

TEST(OpenDialogs, AMissingFileIsReportedAndAskedForAgain) {
    DialogFixture f;
    TOpenDialog dialog;
    dialog.SetOptions(ofFileMustExist);
    f.script->fileAnswers.push_back({f.Path("missing.gif")});
    f.script->fileAnswers.push_back({f.Path("a.gif")});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), f.Path("a.gif"));
    ASSERT_EQ(f.script->boxes.size(), 1u);
    EXPECT_EQ(f.script->boxes[0].text, f.Path("missing.gif") + u"\nFile not found.\nCheck the file name and try again.");
    EXPECT_EQ(f.script->fileRequests.size(), 2u);
    EXPECT_EQ(f.script->fileRequests[1].FileName, f.Path("missing.gif"));
}

TEST(SaveDialogs, DefaultExtensionAndOverwritePrompt) {
    DialogFixture f;
    TSaveDialog dialog;
    dialog.SetDefaultExt(u"swf");
    dialog.SetOptions(ofOverwritePrompt);
    // "old" becomes "old.swf", which exists: No asks again, Yes takes it.
    f.script->fileAnswers = {{f.Path("old")}, {f.Path("old")}};
    f.script->boxAnswers = {IDNO, IDYES};
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), f.Path("old.swf"));
    ASSERT_EQ(f.script->boxes.size(), 2u);
    EXPECT_EQ(f.script->boxes[0].text, f.Path("old.swf") + u" already exists.\nDo you want to replace it?");
    EXPECT_EQ(f.script->boxes[0].caption, u"Save As");
    EXPECT_EQ(f.script->boxes[0].flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_TRUE(f.script->fileRequests[0].Save);
    // A new name and a name with its own extension pass without a question.
    f.script->fileAnswers = {{f.Path("new.movie")}};
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), f.Path("new.movie"));
    EXPECT_EQ(f.script->boxes.size(), 2u);
}

// With ofNoReadOnlyReturn a file set to read-only is refused, even for a process that could write
// it; the dialog asks again.
TEST(SaveDialogs, ReadOnlyFilesRefused) {
    DialogFixture f;
    std::filesystem::permissions(UTF8Encode(f.Path("old.swf")), std::filesystem::perms::owner_read);
    TSaveDialog dialog;
    dialog.SetOptions(ofNoReadOnlyReturn);
    f.script->fileAnswers = {{f.Path("old.swf")}, {f.Path("a.gif")}};
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), f.Path("a.gif"));
    ASSERT_EQ(f.script->boxes.size(), 1u);
    EXPECT_EQ(f.script->boxes[0].text,
              f.Path("old.swf") + u"\nThis file is set to read-only.\nTry again with a different file name.");
}

TEST(ColorDialogs, TheChosenColourAndCustomColoursAsText) {
    DialogFixture f;
    TColorDialog dialog;
    dialog.SetCustomColors({u"ColorA=FF8000", u"ColorC=12", u"ColorZ=000000", u"ColorB=XYZ", u"ColorD"});
    std::vector<WideString> custom = dialog.CustomColors();
    ASSERT_EQ(custom.size(), 16u);
    EXPECT_EQ(custom[0], u"ColorA=FF8000");
    EXPECT_EQ(custom[1], u"ColorB=FFFFFF");   // malformed: stays white
    EXPECT_EQ(custom[2], u"ColorC=000012");
    EXPECT_EQ(custom[15], u"ColorP=FFFFFF");
    EXPECT_FALSE(dialog.Execute());
    f.script->colorAnswer = 0x123456;
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), 0x123456);
    EXPECT_EQ(dialog.CustomColors()[0], u"ColorA=123456");
}

TEST(FolderChooser, KeepsTheStartFolderWhenCancelled) {
    DialogFixture f;
    WideString folder = u"/start";
    EXPECT_FALSE(SelectDirectory(u"Output folder", u"", folder));
    EXPECT_EQ(folder, u"/start");
    f.script->folderAnswer = u"/chosen";
    EXPECT_TRUE(SelectDirectory(u"Output folder", u"", folder));
    EXPECT_EQ(folder, u"/chosen");
}

// The filter text of the file dialogs in the form Qt's dialog shows and matches: patterns once,
// space-separated, after the description's words.
TEST(QtFileDialogs, FiltersShowTheirPatternsOnce) {
    struct Row { const char16_t* filter; QStringList expected; };
    const Row rows[] = {
        {u"Flash SWF (*.swf)|*.swf", {"Flash SWF (*.swf)"}},
        {u"GIF Image (*.gif)|*.gif|Image Files (*.bmp,*.jpeg,*.jpg,*.gif,*.png)|*.bmp;*.jpeg;*.jpg;*.gif;*.png;",
         {"GIF Image (*.gif)", "Image Files (*.bmp *.jpeg *.jpg *.gif *.png)"}},
        {u"Audio Files|*.mp3;*.wav;|All Files (*.*)|*.*", {"Audio Files (*.mp3 *.wav)", "All Files (*.*)"}},
        {u"Odd (names) here|*.x", {"Odd (names) here (*.x)"}},
        {u"(*.y)|*.y", {"(*.y) (*.y)"}},
        {u"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(qtbackend::NameFilters(row.filter), row.expected) << UTF8Encode(row.filter);
}

// What a message box showed, read from inside its own loop before a button is pressed there.
struct ShownBox {
    QString text;
    int icon = -1;
    QRect frame;                 // the box on the screen
    QRect screen;                // the screen's work area
    std::vector<QRect> buttons;  // each button on the screen
    int scrollRange = 0;         // how far its text scrolls
    bool scrollBar = false;      // whether it shows a scroll bar
    bool defaultIs(QDialogButtonBox::StandardButton b) const { return defaultButton == b; }
    QDialogButtonBox::StandardButton defaultButton = QDialogButtonBox::NoButton;
};

// Shows a message box, notes what it shows and presses Press in it (or closes it with Escape when
// Press is NoButton); the answer comes back.
int ShowAndPress(const WideString& text, uint32_t flags, QDialogButtonBox::StandardButton press, ShownBox& shown) {
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("fw_msgbox_text"))) shown.text = label->text();
        if (auto* icon = box->findChild<QLabel*>(QStringLiteral("fw_msgbox_icon"))) shown.icon = icon->property("fw_icon").toInt();
        shown.frame = box->geometry();
        shown.screen = box->screen()->availableGeometry();
        if (auto* scroll = box->findChild<QScrollArea*>(QStringLiteral("fw_msgbox_scroll"))) {
            shown.scrollRange = scroll->verticalScrollBar()->maximum();
            shown.scrollBar = scroll->verticalScrollBar()->isVisible();
        }
        auto* buttons = box->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons()) {
            shown.buttons.push_back(QRect(button->mapToGlobal(QPoint()), button->size()));
            if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
                shown.defaultButton = buttons->standardButton(button);
        }
        if (press == QDialogButtonBox::NoButton) box->reject();
        else buttons->button(press)->click();
    });
    return MessageBox(text, u"Flickwright", flags);
}

TEST(QtMessageBoxes, ButtonsAnswerWithTheirIdentities) {
    struct Row { uint32_t flags; QDialogButtonBox::StandardButton press; int answer; };
    const Row rows[] = {
        {MB_YESNOCANCEL | MB_ICONINFORMATION, QDialogButtonBox::No, IDNO},
        {MB_YESNOCANCEL, QDialogButtonBox::Cancel, IDCANCEL},
        {MB_OK | MB_ICONSTOP, QDialogButtonBox::Ok, IDOK},
        {MB_RETRYCANCEL, QDialogButtonBox::Retry, IDRETRY},
        {MB_ABORTRETRYIGNORE, QDialogButtonBox::Ignore, IDIGNORE},
        // Closed without a button.
        {MB_YESNO, QDialogButtonBox::NoButton, IDNO},
        {MB_OK, QDialogButtonBox::NoButton, IDOK},
        {MB_OKCANCEL, QDialogButtonBox::NoButton, IDCANCEL},
    };
    for (const Row& row : rows) {
        ShownBox shown;
        EXPECT_EQ(ShowAndPress(u"Overwrite?", row.flags, row.press, shown), row.answer) << row.flags;
        EXPECT_EQ(shown.text, QStringLiteral("Overwrite?"));
        EXPECT_EQ(shown.icon, (row.flags & 0xF0) ? int(row.flags & 0xF0) : -1);
    }
}

TEST(QtMessageBoxes, TheDefaultButtonFollowsTheFlags) {
    ShownBox first, second;
    ShowAndPress(u"Replace?", MB_YESNO, QDialogButtonBox::No, first);
    EXPECT_TRUE(first.defaultIs(QDialogButtonBox::Yes));
    ShowAndPress(u"Replace?", MB_YESNO | MB_DEFBUTTON2, QDialogButtonBox::No, second);
    EXPECT_TRUE(second.defaultIs(QDialogButtonBox::No));
}

// A list of failures far taller than the screen scrolls inside the box: the box and its buttons
// stay inside the screen's work area. A short text needs no scrolling, and a text that looks
// like markup is shown as it stands.
TEST(QtMessageBoxes, FitTheScreenAndScrollALongText) {
    WideString failures = u"These files could not be converted:";
    for (int i = 0; i < 120; ++i) failures += u"\nmovie" + UTF8Decode(std::to_string(i)) + u".swf: the file is damaged";
    ShownBox tall;
    EXPECT_EQ(ShowAndPress(failures, MB_OK | MB_ICONSTOP, QDialogButtonBox::Ok, tall), IDOK);
    ASSERT_FALSE(tall.screen.isEmpty());
    EXPECT_TRUE(tall.screen.contains(tall.frame)) << tall.frame.height() << " in " << tall.screen.height();
    ASSERT_EQ(tall.buttons.size(), 1u);
    EXPECT_TRUE(tall.screen.contains(tall.buttons[0]));
    EXPECT_GT(tall.scrollRange, 0);
    EXPECT_TRUE(tall.scrollBar);
    EXPECT_EQ(tall.text, qtbackend::ToQString(failures));

    ShownBox small;
    ShowAndPress(u"<b>a.swf</b> & b.swf", MB_OKCANCEL, QDialogButtonBox::Ok, small);
    EXPECT_FALSE(small.scrollBar);
    EXPECT_TRUE(small.screen.contains(small.frame));
    EXPECT_EQ(small.text, QStringLiteral("<b>a.swf</b> & b.swf"));
}

}  // namespace
