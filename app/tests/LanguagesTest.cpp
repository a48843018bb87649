// Language files: the shipped files are complete, a missing key falls back to English, and the
// menu lists the files sorted.
#include <gtest/gtest.h>

#include "app/Languages.h"
#include "app/SWFToGIF.h"
#include "app/SecondaryForms.h"
#include "controls/UniStdCtrls.h"

#include <cstdlib>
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
    EXPECT_EQ(result.ChkFolder->Caption(), u"Konvertierte Dateien anzeigen.");
    result.ApplyLanguage(TLanguageFile(Shipped + "English.ini"));
    EXPECT_EQ(result.ChkFolder->Caption(), u"View converted files.");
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
