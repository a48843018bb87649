// Language files: INI files in the languages folder whose section "INTERFACE" maps each English
// text (the key) to its translation. A missing file or key gives the English text.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/ImagesToSWF.h"
#include "rtl/SysUtils.h"

class TUniMemIniFile;

class TLanguageFile {
public:
    explicit TLanguageFile(const std::string& FileName);
    ~TLanguageFile();
    // The translation of Key, or Key itself when the file lacks it.
    WideString Text(const WideString& Key) const;
    // The translation of Key, or Default when the file lacks it (for keys whose spelling is kept
    // for the files' sake while the English text reads differently).
    WideString Text(const WideString& Key, const WideString& Default) const;
    // True when the file holds Key.
    bool Has(const WideString& Key) const;
    // When set, every key asked for through Text is appended here (to check a file's coverage).
    std::vector<WideString>* AskedKeys = nullptr;

private:
    std::unique_ptr<TUniMemIniFile> Ini_;
};

// The names of the language files of Folder without ".ini", sorted: the Languages menu's entries.
std::vector<WideString> ListLanguages(const std::string& Folder);

// The shared progress texts the conversions show ("Loading" comes from its own key, as the
// processing window reads it).
TProgressTexts ReadProgressTexts(const TLanguageFile& Language);

// Why a system call failed with the error number Code, in Language's language: the system's own
// translation where it has one for that language (its locale and message catalogue installed),
// else the language file's (whose key is the system's English text), else the system's English
// text.
WideString SystemErrorReason(int Code, const TLanguageFile& Language);
// The same in the language the user chose.
WideString SystemErrorReason(int Code);

// Tells the user that a file the program ships is missing, naming it, in the current language.
void ShowMissingFile(const std::string& FileName);
