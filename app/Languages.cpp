/*
 * Loads language files, lists the language files of a folder, and puts system error messages into
 * the chosen language. TLanguageFile keeps the file's INI contents, or nothing when the file is
 * missing or unreadable, and every lookup then falls back to the English key or a given default.
 * ReadProgressTexts fills the conversion's texts from one file. SystemErrorReason first tries the
 * system's own translation through a locale of the file's "Locale" language, then the language
 * file.
 */
#include "app/Languages.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <langinfo.h>
#include <locale.h>

#include "app/AppSettings.h"
#include "controls/UniIniFiles.h"
#include "forms/Dialogs.h"
#include "movie/SoundReader.h"

TLanguageFile::TLanguageFile(const std::string& FileName) {
    try {
        // Only an existing file is opened; a missing one leaves Ini_ empty, which every lookup
        // treats as "show the English text".
        if (FileExists(FileName)) Ini_ = std::make_unique<TUniMemIniFile>(W(FileName));
    } catch (const Exception&) {
        // An unreadable file shows the English texts.
        Ini_.reset();
    }
}

TLanguageFile::~TLanguageFile() = default;

WideString TLanguageFile::Text(const WideString& Key) const {
    // The key is recorded before the lookup, so keys asked of a missing file are counted too.
    if (AskedKeys) AskedKeys->push_back(Key);
    if (!Ini_) return Key;
    return Ini_->ReadString(u"INTERFACE", Key, Key);
}

WideString TLanguageFile::Text(const WideString& Key, const WideString& Default) const {
    if (AskedKeys) AskedKeys->push_back(Key);
    if (!Ini_) return Default;
    return Ini_->ReadString(u"INTERFACE", Key, Default);
}

bool TLanguageFile::Has(const WideString& Key) const {
    // A value no file holds: a control character that an INI line cannot carry.
    const WideString absent = u"\u0001";
    // A key present with an empty value still counts as held, since only the sentinel marks
    // absence.
    return Ini_ && Ini_->ReadString(u"INTERFACE", Key, absent) != absent;
}

std::vector<WideString> ListLanguages(const std::string& Folder) {
    std::vector<WideString> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Folder is joined to the name as it stands, so it must end in a separator; the ".ini"
            // test ignores case, and a name that is only ".ini" is skipped.
            if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".ini") && FileExists(Folder + name))
                names.push_back(W(name.substr(0, name.size() - 4)));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end(), [](const WideString& a, const WideString& b) { return WideCompareText(a, b) < 0; });
    return names;
}

TProgressTexts ReadProgressTexts(const TLanguageFile& Language) {
    TProgressTexts texts;
    texts.Converting = Language.Text(u"Converting");
    texts.Loading = Language.Text(u"Loading");
    texts.Creating = Language.Text(u"Creating");
    // Each field's English default serves as its own key, so a field added to TProgressTexts needs
    // only an entry here.
    for (WideString* text : {&texts.NotAnImage, &texts.CannotOpen, &texts.UnreadableImage, &texts.UnreadableGIF, &texts.CutShort,
                             &texts.CutShortOneFrame, &texts.CannotWrite, &texts.DiskFull,
                             &texts.StageTooLarge, &texts.BeyondPlayer, &texts.EmptyGIFFrame, &texts.NotEncoded, &texts.TooManyFrames,
                             &texts.SoundNotFound, &texts.SoundEmpty, &texts.SoundUnusable, &texts.SoundCutShort,
                             &texts.NotMade, &texts.FolderNotCreated, &texts.SoundFormatNotRead,
                             &texts.SoundFormatUnknown, &texts.NoOutputFolder, &texts.SameOutput})
        *text = Language.Text(*text);
    // Keyed by the reader's English text; a reason the file lacks maps to itself.
    for (const std::string& reason : SoundReaderReasons()) texts.SoundReasons[W(reason)] = Language.Text(W(reason));
    return texts;
}

void ShowMissingFile(const std::string& FileName) {
    const TLanguageFile language(GetLanguageFilePath());
    MessageBox(language.Text(u"File not found") + u":\n" + W(FileName), language.Text(u"Varnel Flickwright"),
               MB_OK | MB_ICONERROR);
}

namespace {

// The system's translation of its message for Code into the language LanguageCode ("de"), or empty
// when it has none: no locale of that language is installed, or LANGUAGE names another language
// (the system's messages follow it over the locale).
WideString SystemTranslation(int Code, const std::string& LanguageCode) {
    if (LanguageCode.empty() || LanguageCode == "en" || LanguageCode == "C") return {};
    const auto ofLanguage = [&](const char* name) {
        // The code must be followed by '_', '.' or the end: "de" matches "de_AT.UTF-8", "de.utf8"
        // and "de", but not "del_IT".
        return name && std::strncmp(name, LanguageCode.c_str(), LanguageCode.size()) == 0 &&
               (name[LanguageCode.size()] == '_' || name[LanguageCode.size()] == '.' || name[LanguageCode.size()] == 0);
    };
    // Only LANGUAGE's first entry is tested: "de:fr" passes for "de", "fr:de" does not.
    if (const char* order = std::getenv("LANGUAGE"); order && *order && !ofLanguage(order)) return {};
    // The user's own locale when it is of that language, else the language's main country's.
    std::vector<std::string> names;
    // The first variable that is set decides; a set one of another language adds nothing and still
    // ends the search.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* name = std::getenv(variable); name && *name) {
            if (ofLanguage(name)) names.push_back(name);
            break;
        }
    std::string country = LanguageCode;
    for (char& c : country) c = char(std::toupper(static_cast<unsigned char>(c)));
    // "de" gives "de_DE.UTF-8", then "de_DE.utf8", since systems spell the character set either
    // way.
    names.push_back(LanguageCode + "_" + country + ".UTF-8");
    names.push_back(LanguageCode + "_" + country + ".utf8");
    for (const std::string& name : names) {
        locale_t locale = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, name.c_str(), locale_t(0));
        if (!locale) continue;
        // Its texts in UTF-8 only: another character set would need converting.
        const char* charset = nl_langinfo_l(CODESET, locale);
        WideString text;
        if (charset && std::strcmp(charset, "UTF-8") == 0) text = UTF8Decode(strerror_l(Code, locale));
        // The text is decoded before the locale is freed, because strerror_l's result may belong
        // to that locale.
        freelocale(locale);
        if (!text.empty()) return text;
    }
    return {};
}

}  // namespace

WideString SystemErrorReason(int Code, const TLanguageFile& Language) {
    const char* description = strerrordesc_np(Code);
    const WideString english = description ? UTF8Decode(description) : u"Unknown error " + W(std::to_string(Code));
    // An unknown code has no system text for a language file to key on, so it stays in English.
    if (!description) return english;
    const WideString translated = SystemTranslation(Code, A(Language.Text(u"Locale", u"en")));
    // A "translation" equal to the English text means no catalogue for that language, so the
    // language file is asked instead.
    if (!translated.empty() && translated != english) return translated;
    return Language.Text(english);
}

WideString SystemErrorReason(int Code) { return SystemErrorReason(Code, TLanguageFile(GetLanguageFilePath())); }
