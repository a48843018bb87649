// Language files: the shipped files are complete, a missing key falls back to English, and the
// menu lists the files sorted.
#include <gtest/gtest.h>

#include "controls/UniMenus.h"
#include "app/Languages.h"
#include "app/SWFToGIF.h"
#include "app/SecondaryForms.h"
#include "controls/UniStdCtrls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {
const std::string Shipped = std::string(FW_TEST_DATA) + "/../../languages/";
}

TEST(Languages, MissingKeysFallBackToEnglish) {
    TempDir folder;
    // UTF-16LE with its byte-order mark, holding one key.
    Bytes text = {0xFF, 0xFE};
    for (char16_t c : std::u16string(u"[INTERFACE]\r\nConvert=\u041A\u043E\u043D\r\n")) {
        text.push_back(uint8_t(c));
        text.push_back(uint8_t(c >> 8));
    }
    WriteFile(folder.File("Russian.ini"), text);
    WriteFileText(folder.File("English.ini"), "[INTERFACE]\r\n");
    const TLanguageFile language(folder.File("Russian.ini"));
    EXPECT_EQ(language.Text(u"Convert"), u"\u041A\u043E\u043D");
    EXPECT_EQ(language.Text(u"Open"), u"Open");
    EXPECT_EQ(TLanguageFile(folder.File("Missing.ini")).Text(u"Open"), u"Open");
    EXPECT_EQ(ListLanguages(folder.Path()), (std::vector<WideString>{u"English", u"Russian"}));
}

TEST(Languages, ShippedFilesAreListedAndRead) {
    EXPECT_EQ(ListLanguages(Shipped), (std::vector<WideString>{u"Deutsch", u"English"}));
    const TLanguageFile english(Shipped + "English.ini"), german(Shipped + "Deutsch.ini");
    EXPECT_EQ(english.Text(u"c"), u"Loading");
    EXPECT_EQ(german.Text(u"Create HTML file"), u"HTML-Datei erstellen");
    EXPECT_EQ(german.Text(u"JPEG Quailty"), u"JPEG-Qualit\u00E4t");
    const TProgressTexts texts = ReadProgressTexts(german);
    EXPECT_EQ(texts.Creating, u"Erstelle");
}

// Choosing another language re-captions a window at once.
TEST(Languages, WindowsTakeTheNewTexts) {
    ASSERT_EQ(setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    TempDir config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    TFormResult result;
    result.ApplyLanguage(TLanguageFile(Shipped + "Deutsch.ini"));
    EXPECT_EQ(result.Caption(), u"Ergebnis");
    EXPECT_EQ(WideStripHotKey(result.ChkFolder->Caption()), u"Konvertierte Dateien anzeigen.");
    result.ApplyLanguage(TLanguageFile(Shipped + "English.ini"));
    EXPECT_EQ(WideStripHotKey(result.ChkFolder->Caption()), u"View converted files.");
}

// Every text the windows and the conversions ask for is in both shipped files.
TEST(Languages, ShippedFilesHoldEveryWindowText) {
    ASSERT_EQ(setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    TempDir config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.Path());
    std::vector<WideString> asked;
    TLanguageFile recorder(Shipped + "English.ini");
    recorder.AskedKeys = &asked;
    TFormAbout about;
    TFormCheckUpdate settings;
    TFormUpdate update(nullptr, settings);
    TFormResult result;
    TFormProcessing processing;
    TFormConvertProcessing progress(nullptr, recorder);
    about.ApplyLanguage(recorder);
    settings.ApplyLanguage(recorder);
    update.ApplyLanguage(recorder);
    result.ApplyLanguage(recorder);
    processing.ApplyLanguage(recorder);
    ReadSWF2GIFTexts(recorder);
    ReadProgressTexts(recorder);
    asked.push_back(u"c");
    ASSERT_GT(asked.size(), 30u);
    const TLanguageFile english(Shipped + "English.ini"), german(Shipped + "Deutsch.ini");
    for (const WideString& key : asked) {
        EXPECT_TRUE(english.Has(key)) << A(key);
        EXPECT_TRUE(german.Has(key)) << A(key);
    }
}

// The system's reasons for a failed save or load come in the user's language. Where the system
// has no translation (no locale of the language here), the language file's table gives it, keyed
// by the system's English text; a reason the table lacks stays the system's English text.
TEST(Languages, SystemReasonsFromTheLanguageFile) {
    TempDir folder;
    WriteFileText(folder.File("Testisch.ini"), "[INTERFACE]\r\nLocale=xx\r\nRead-only file system=nur zum Lesen (xx)\r\n");
    const TLanguageFile testisch(folder.File("Testisch.ini"));
    EXPECT_EQ(SystemErrorReason(EROFS, testisch), u"nur zum Lesen (xx)");
    EXPECT_EQ(SystemErrorReason(ENOENT, testisch), u"No such file or directory");
    EXPECT_EQ(SystemErrorReason(EROFS, TLanguageFile(Shipped + "English.ini")), u"Read-only file system");
    EXPECT_EQ(SystemErrorReason(-7, testisch), u"Unknown error -7");

    // The German file translates every reason a save or a load meets.
    const TLanguageFile german(Shipped + "Deutsch.ini");
    for (const int code : {ENOSPC, EROFS, EACCES, ENOENT, EISDIR, EFBIG, EDQUOT, ENAMETOOLONG, ENOTDIR, EEXIST, EIO,
                           EPERM, EBUSY, EMFILE, ENOTEMPTY, EXDEV, ELOOP, ENOMEM, ETXTBSY}) {
        const WideString english = UTF8Decode(strerrordesc_np(code));
        EXPECT_TRUE(german.Has(english)) << strerrordesc_np(code);
        EXPECT_NE(SystemErrorReason(code, german), english) << strerrordesc_np(code);
    }
}

// Where the system has the language's locale and its translated messages, its own text comes
// first. A German locale is made for the test in a folder of its own (when the system's locale
// tools and German messages are installed).
TEST(Languages, SystemReasonsFromTheSystemsTranslation) {
    if (!HaveTool("localedef") || !std::filesystem::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo"))
        GTEST_SKIP() << "the system's locale tools or German messages are missing";
    TempDir folder, locales;
    if (std::system(("localedef -i de_DE -f UTF-8 '" + locales.File("de_DE.UTF-8") + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no German locale could be made";
    ScopedEnvironment path("LOCPATH", locales.Path());
    ScopedEnvironment order("LANGUAGE", "");
    WriteFileText(folder.File("Deutsch.ini"), "[INTERFACE]\r\nLocale=de\r\nRead-only file system=aus der Tabelle\r\n");
    const TLanguageFile german(folder.File("Deutsch.ini"));
    EXPECT_EQ(SystemErrorReason(EROFS, german), u"Das Dateisystem ist nur lesbar");
    EXPECT_EQ(SystemErrorReason(EISDIR, german), u"Ist ein Verzeichnis");
    // LANGUAGE naming another language steers the system's messages: the table's text then.
    ScopedEnvironment french("LANGUAGE", "fr");
    EXPECT_EQ(SystemErrorReason(EROFS, german), u"aus der Tabelle");
}
