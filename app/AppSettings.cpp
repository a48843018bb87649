/*
 * Resolves the program's folders and shipped files, keeps per-user settings under one registry
 * key, and converts colours and image file names. Every folder lookup starts from GetExeFolder,
 * which a lock-guarded override can redirect. BesideProgram and GetProgramFile try the
 * executable's folder, then the installed share folder, and otherwise return the executable's
 * path. Each setting opens the key afresh through ReadSetting or WriteSetting, which catch
 * registry exceptions: a missing, unopenable or mistyped value gives the caller's default, and a
 * failed write is dropped.
 */
#include "app/AppSettings.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include "app/HTMLPage.h"
#include "controls/UniRegistry.h"
#include "shell/Shell.h"

namespace {

const char* const SettingsKey = "\\Software\\VarnelSoft\\Flickwright";

std::mutex exeFolderLock;
// Empty means no override. Otherwise it ends in a path delimiter. It is read and written only
// under exeFolderLock.
std::string exeFolderOverride;

// The installed layout keeps the data folders in <prefix>/share/flickwright beside <prefix>/bin;
// its paths are given without the "bin/..", as the user reads them in messages and addresses.
std::string InstalledShare(const std::string& Name) {
    // For example, "/usr/bin/" + "../share/flickwright/languages/" normalises to
    // "/usr/share/flickwright/languages/".
    return std::filesystem::path(GetExeFolder() + "../share/flickwright/" + Name).lexically_normal().string();
}

std::string BesideProgram(const std::string& Name) {
    const std::string local = GetExeFolder() + Name + "/";
    if (DirectoryExists(local)) return local;
    const std::string shared = InstalledShare(Name + "/");
    if (DirectoryExists(shared)) return shared;
    // When neither folder exists, the executable-folder path is returned, never an empty string.
    return local;
}

// Opens the settings key; false (and the caller keeps its default) when it cannot be opened.
bool OpenSettings(TUniRegistry& Registry) {
    try {
        return Registry.OpenKey(SettingsKey, true);
    } catch (const Exception&) {
        return false;
    }
}

template <class T, class Read>
T ReadSetting(const char* Name, T Default, Read read) {
    TUniRegistry registry;
    if (!OpenSettings(registry)) return Default;
    try {
        // The reader runs only when the value exists, so an absent value keeps Default without
        // touching the registry reader.
        if (registry.ValueExists(Name)) Default = read(registry);
    } catch (const Exception&) {
        // A value of the wrong type keeps the default.
    }
    // Reached after a caught exception as well, so the key is closed on every path past a
    // successful open.
    registry.CloseKey();
    return Default;
}

template <class Write>
void WriteSetting(Write write) {
    TUniRegistry registry;
    if (!OpenSettings(registry)) return;
    try {
        write(registry);
    } catch (const Exception&) {
        // Settings that cannot be stored are not an error of the running program.
    }
    registry.CloseKey();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string GetExeFolder() {
    {
        std::lock_guard<std::mutex> guard(exeFolderLock);
        // The override is copied out while the lock is held. The executable's folder is computed
        // after the lock is released.
        if (!exeFolderOverride.empty()) return exeFolderOverride;
    }
    return ExtractFilePath(ParamStr0());
}

void SetExeFolderOverride(const std::string& Folder) {
    std::lock_guard<std::mutex> guard(exeFolderLock);
    // An empty Folder clears the override. The added delimiter lets callers append a name
    // directly, e.g. "/tmp/x" becomes "/tmp/x/".
    exeFolderOverride = Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder);
}

std::string GetAppDataFolder() {
    const std::string folder = UserDataHome();
    ForceDirectories(folder);
    return folder;
}

std::string GetUserDataFolder(int* Unmade) {
    // A folder that cannot be made (a read-only home) does not stop the program: what is saved
    // there later fails with its own message.
    const int code = MakeAppDataFolder();
    if (Unmade) *Unmade = code;
    return AppDataFolder(false);
}

std::string GetUserOutputFolder() { return GetUserDataFolder() + "output/"; }

std::string GetLanguagesFolder() { return BesideProgram("languages"); }
std::string GetPreloaderFolder() { return BesideProgram("preloader"); }
std::string GetResourcesFolder() { return BesideProgram("resources"); }

std::string GetProgramFile(const std::string& Name) {
    const std::string local = GetExeFolder() + Name;
    if (FileExists(local)) return local;
    const std::string shared = InstalledShare(Name);
    if (FileExists(shared)) return shared;
    return local;
}

std::string GetHelpFile(const std::string& LanguageFile) {
    const std::string folder = BesideProgram("help");
    std::string name = ExtractFileName(LanguageFile);
    // Drops the last four characters, i.e. a dot and a three-letter extension: "Deutsch.ini" gives
    // "Deutsch". Names of four characters or fewer are kept whole.
    if (name.size() > 4) name = name.substr(0, name.size() - 4);
    const std::string translated = folder + name + ".html";
    return FileExists(translated) ? translated : folder + "English.html";
}

std::string FileAddress(const std::string& Path) {
    std::string address = "file://";
    size_t start = 0;
    for (size_t slash; (slash = Path.find('/', start)) != std::string::npos; start = slash + 1)
        address += EncodeURLPath(Path.substr(start, slash - start)) + "/";
    return address + EncodeURLPath(Path.substr(start));
}

std::string GetLanguageFilePath() {
    const std::string name = ReadSetting("Language", std::string("English.ini"),
                                         [](TUniRegistry& r) { return A(r.ReadString(u"Language")); });
    // The stored value is reduced to its file name, so it can only select a file inside the
    // languages folder.
    const std::string path = GetLanguagesFolder() + ExtractFileName(name);
    if (!name.empty() && FileExists(path)) return path;
    return GetLanguagesFolder() + "English.ini";
}

void SaveLanguageSetting(const std::string& LanguageFile) {
    WriteSetting([&](TUniRegistry& r) { r.WriteString(u"Language", W(ExtractFileName(LanguageFile))); });
}

TDateTime ReadUpdateDate() {
    // With no stored date the default is today, which makes UpdateReminderDue count zero days.
    return ReadSetting("UpdateDate", Date(), [](TUniRegistry& r) { return r.ReadDate("UpdateDate"); });
}
void WriteUpdateDate(TDateTime Value) {
    WriteSetting([&](TUniRegistry& r) { r.WriteFloat("UpdateDate", Value); });
}
bool ReadAutoUpdate() {
    return ReadSetting("AutoUpdate", true, [](TUniRegistry& r) { return r.ReadBool("AutoUpdate"); });
}
void WriteAutoUpdate(bool Value) {
    WriteSetting([&](TUniRegistry& r) { r.WriteBool("AutoUpdate", Value); });
}
int32_t ReadUpdateDays() {
    return ReadSetting("UpdateDays", int32_t(15), [](TUniRegistry& r) { return r.ReadInteger("UpdateDays"); });
}
void WriteUpdateDays(int32_t Value) {
    WriteSetting([&](TUniRegistry& r) { r.WriteInteger("UpdateDays", Value); });
}

bool UpdateReminderDue() {
    if (!ReadAutoUpdate()) return false;
    // Both values are floored so only calendar days count. For example, stored 100.9 and today
    // 115.2 give 115 − 100 = 15, which is due under the default 15.
    const double days = std::floor(Date()) - std::floor(ReadUpdateDate());
    return days >= ReadUpdateDays();
}

std::string FormatColorHex(TColor Color) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Each component becomes two digits, high nibble first. Red 255, green 128, blue 0 gives
    // "0xFF8000".
    for (uint8_t component : {GetRValue(COLORREF(Color)), GetGValue(COLORREF(Color)), GetBValue(COLORREF(Color))}) {
        text += digits[component >> 4];
        text += digits[component & 15];
    }
    return text;
}

bool TryParseColorHex(const std::string& Text, TColor& Color) {
    // Exactly "0x" or "0X" plus six digits. Any other length is refused before a digit is read.
    if (Text.size() != 8 || Text[0] != '0' || (Text[1] != 'x' && Text[1] != 'X')) return false;
    uint8_t components[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigit(Text[2 + 2 * i]), low = HexDigit(Text[3 + 2 * i]);
        if (high < 0 || low < 0) return false;
        // Color is assigned only after all three pairs parse, so a bad digit leaves it untouched.
        components[i] = uint8_t(high * 16 + low);
    }
    Color = TColor(RGB(components[0], components[1], components[2]));
    return true;
}

TColor ParseColorHex(const std::string& Text) {
    TColor color = 0;
    if (!TryParseColorHex(Text, color)) throw EConvertError("'" + Text + "' is not a valid colour");
    return color;
}

int32_t ImageKindFromExtension(const std::string& FileName) {
    const std::string ext = ExtractFileExt(FileName);
    // ExtractFileExt includes the dot, and SameText compares without case, so "Photo.JPEG" gives
    // 1.
    if (SameText(ext, ".bmp")) return 0;
    if (SameText(ext, ".jpg") || SameText(ext, ".jpeg")) return 1;
    if (SameText(ext, ".gif")) return 2;
    if (SameText(ext, ".png")) return 3;
    return -1;
}
