// The application's folders, its per-user settings in the registry, the text form of colours and
// the kind of an input image by its extension. Folders are UTF-8 paths ending in "/".
#pragma once
#include <cstdint>
#include <string>

#include "graphics/Color.h"
#include "rtl/SysUtils.h"

// The folder of the running executable. Tests and the installed layout point it elsewhere with
// SetExeFolderOverride (an empty text restores the executable's own folder).
std::string GetExeFolder();
void SetExeFolderOverride(const std::string& Folder);

// The per-user application-data folder and the program's folder inside it; both are created when
// missing (a folder that cannot be made is still named, never raised about). The program's folder
// is made in one way wherever it is asked for, private to the user; Unmade, when given, receives
// the system's error number when it could not be made, else 0.
std::string GetAppDataFolder();
std::string GetUserDataFolder(int* Unmade = nullptr);
// The per-user output folder (not created here; start-up and the conversions create it).
std::string GetUserOutputFolder();

// Folders beside the program: program folder + name, or the installed share folder when the
// program folder has none of that name.
std::string GetLanguagesFolder();
std::string GetPreloaderFolder();
std::string GetResourcesFolder();
// A file the program ships (the default project, say): program folder + Name, or the installed
// share folder's when only that one exists.
std::string GetProgramFile(const std::string& Name);
// The help document in the language of LanguageFile ("help/Deutsch.html" for "Deutsch.ini"), or
// the English one when that language has none.
std::string GetHelpFile(const std::string& LanguageFile);

// A file's address for a browser: "file://" and the path with each of its names percent-encoded
// as in a page's links.
std::string FileAddress(const std::string& Path);

// The language file to use: the stored "Language" in the languages folder, "English.ini" there
// when that file does not exist.
std::string GetLanguageFilePath();
// Stores the file-name part of LanguageFile as "Language".
void SaveLanguageSetting(const std::string& LanguageFile);

TDateTime ReadUpdateDate();
void WriteUpdateDate(TDateTime Date);
bool ReadAutoUpdate();
void WriteAutoUpdate(bool Value);
int32_t ReadUpdateDays();
void WriteUpdateDays(int32_t Value);
// True when the automatic reminder is on and at least "UpdateDays" whole days have passed since
// "UpdateDate". Reads the settings only: nothing here waits for the network.
bool UpdateReminderDue();

// "0x" and six hexadecimal digits for red, green and blue. TryParseColorHex refuses any other
// text (a missing prefix, a wrong length, a non-hexadecimal digit) and leaves Color as it was.
std::string FormatColorHex(TColor Color);
bool TryParseColorHex(const std::string& Text, TColor& Color);
// TryParseColorHex that raises EConvertError on bad text.
TColor ParseColorHex(const std::string& Text);

// 0 BMP, 1 JPEG, 2 GIF, 3 PNG, -1 anything else; the extension compared without case.
int32_t ImageKindFromExtension(const std::string& FileName);
