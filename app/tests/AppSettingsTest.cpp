// Folders, per-user settings and colour text.
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

// A private registry file and data folder, and a program folder of the test's own.
class AppSettingsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so each folder exists before the environment
    // variable that names it is set, and the variables are restored before the folders go.
    TempDir config, data, program;
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.Path()};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.Path()};
    void SetUp() override { SetExeFolderOverride(program.Path()); }
    void TearDown() override { SetExeFolderOverride(""); }
};

}  // namespace

TEST(ColorText, FormatsAndParses) {
    // Each channel is written as two upper-case hex digits in red, green, blue order: RGB(0x12,
    // 0xAB, 0x0C) gives "0x12AB0C".
    EXPECT_EQ(FormatColorHex(TColor(RGB(0, 255, 0))), "0x00FF00");
    EXPECT_EQ(FormatColorHex(TColor(RGB(0x12, 0xAB, 0x0C))), "0x12AB0C");
    EXPECT_EQ(ParseColorHex("0x00FF00"), TColor(RGB(0, 255, 0)));
    // Parsing takes lower-case digits as well.
    EXPECT_EQ(ParseColorHex("0xff0080"), TColor(RGB(255, 0, 128)));
    // Text that is not exactly "0x" and six hexadecimal digits is refused, never read half.
    for (const char* bad : {"0x12345", "0x1234567", "FF0000", "0xGG0000", "", "#FF0000"}) {
        // The colour starts at 7 so the check below shows that a refused parse leaves it
        // untouched.
        TColor color = 7;
        EXPECT_FALSE(TryParseColorHex(bad, color)) << bad;
        EXPECT_EQ(color, 7) << bad;
        // The throwing form refuses the same texts with EConvertError.
        EXPECT_THROW(ParseColorHex(bad), EConvertError) << bad;
    }
}

TEST(ImageKind, ByExtensionWithoutCase) {
    // Kinds: 0 BMP, 1 JPEG by either extension, 2 GIF, 3 PNG, -1 for any other or no extension;
    // case is ignored, as "a.JPG" and "c.Gif" show.
    const std::pair<const char*, int32_t> cases[] = {{"a.bmp", 0}, {"a.JPG", 1}, {"b.jpeg", 1}, {"c.Gif", 2},
                                                     {"d.png", 3}, {"x.tif", -1}, {"noext", -1}};
    for (const auto& [name, kind] : cases) EXPECT_EQ(ImageKindFromExtension(name), kind) << name;
}

TEST_F(AppSettingsTest, DefaultsWithoutAnySettings) {
    // With nothing stored, the language is English.ini in the program folder's languages folder.
    EXPECT_EQ(GetLanguageFilePath(), program.Path() + "languages/English.ini");
    EXPECT_TRUE(ReadAutoUpdate());
    EXPECT_EQ(ReadUpdateDays(), 15);
    EXPECT_EQ(ReadUpdateDate(), Date());
    // The stored date defaults to today, so none of the 15 days have passed and no reminder is
    // due.
    EXPECT_FALSE(UpdateReminderDue());
    EXPECT_EQ(GetUserDataFolder(), data.Path() + "Varnel Software/Flickwright/");
    // Asking for the folder leaves it created.
    EXPECT_TRUE(DirectoryExists(GetUserDataFolder()));
}

// Installed, the program sits in <prefix>/bin and finds its files in <prefix>/share/flickwright,
// named without the "bin/..". Folders beside the program come first (the build folder's layout).
TEST(InstalledLayout, FilesAreFoundInTheShareFolder) {
    TempDir prefix;
    const std::string share = prefix.File("share/flickwright/");
    for (const char* folder : {"bin", "share/flickwright/languages", "share/flickwright/preloader",
                               "share/flickwright/resources", "share/flickwright/help"})
        ForceDirectories(prefix.File(folder));
    for (const char* file : {"default.fwk", "help/English.html", "help/Deutsch.html"})
        WriteFileText(share + file, "x");
    // With bin as the program folder and no languages folder beside it, every lookup below finds
    // the share folder.
    SetExeFolderOverride(prefix.File("bin"));
    EXPECT_EQ(GetLanguagesFolder(), share + "languages/");
    EXPECT_EQ(GetPreloaderFolder(), share + "preloader/");
    EXPECT_EQ(GetResourcesFolder(), share + "resources/");
    EXPECT_EQ(GetProgramFile("default.fwk"), share + "default.fwk");
    // The help page takes the language file's name with ".html"; a language without a page gets
    // English.html.
    EXPECT_EQ(GetHelpFile("Deutsch.ini"), share + "help/Deutsch.html");
    EXPECT_EQ(GetHelpFile("Missing.ini"), share + "help/English.html");
    // A languages folder beside the program is found before the share folder's.
    ForceDirectories(prefix.File("bin/languages"));
    EXPECT_EQ(GetLanguagesFolder(), prefix.File("bin/languages/"));
    SetExeFolderOverride("");
}

TEST_F(AppSettingsTest, StoredValuesComeBack) {
    ForceDirectories(program.Path() + "languages");
    WriteFileText(program.Path() + "languages/Deutsch.ini", "[INTERFACE]\r\n");
    // Whatever folder the saved path names, the language is found by its file name in the
    // program's languages folder.
    SaveLanguageSetting("/somewhere/else/Deutsch.ini");
    EXPECT_EQ(GetLanguageFilePath(), program.Path() + "languages/Deutsch.ini");
    // A saved name with no file behind it falls back to English.
    SaveLanguageSetting("Missing.ini");
    EXPECT_EQ(GetLanguageFilePath(), program.Path() + "languages/English.ini");

    WriteAutoUpdate(false);
    WriteUpdateDays(3);
    // Twenty days against 3 would be due, but reminders are off.
    WriteUpdateDate(Date() - 20);
    EXPECT_FALSE(ReadAutoUpdate());
    EXPECT_EQ(ReadUpdateDays(), 3);
    EXPECT_EQ(ReadUpdateDate(), Date() - 20);
    EXPECT_FALSE(UpdateReminderDue()) << "reminders are off";
    WriteAutoUpdate(true);
    WriteUpdateDays(15);
    // The date is still 20 days back: 20 of 15 days have passed, so a reminder is due.
    EXPECT_TRUE(UpdateReminderDue());
    WriteUpdateDate(Date() - 14);
    // 14 days is under 15, so none is due.
    EXPECT_FALSE(UpdateReminderDue());
}
