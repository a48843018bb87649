#include "app/Languages.h"

#include <algorithm>
#include <dirent.h>

#include "app/AppSettings.h"
#include "controls/UniIniFiles.h"
#include "forms/Dialogs.h"
#include "movie/SoundReader.h"

TLanguageFile::TLanguageFile(const std::string& FileName) {
    try {
        if (FileExists(FileName)) Ini_ = std::make_unique<TUniMemIniFile>(W(FileName));
    } catch (const Exception&) {
        // An unreadable file shows the English texts.
        Ini_.reset();
    }
}

TLanguageFile::~TLanguageFile() = default;

WideString TLanguageFile::Text(const WideString& Key) const {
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
    return Ini_ && Ini_->ReadString(u"INTERFACE", Key, absent) != absent;
}

std::vector<WideString> ListLanguages(const std::string& Folder) {
    std::vector<WideString> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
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
    for (WideString* text : {&texts.NotAnImage, &texts.UnreadableImage, &texts.UnreadableGIF, &texts.CutShort,
                             &texts.CutShortOneFrame, &texts.CannotWrite, &texts.DiskFull, &texts.HTMLNotWritten,
                             &texts.StageTooLarge, &texts.EmptyGIFFrame, &texts.NotEncoded, &texts.TooManyFrames,
                             &texts.SoundNotFound, &texts.SoundEmpty, &texts.SoundUnusable, &texts.SoundCutShort,
                             &texts.NotMade, &texts.FolderNotCreated, &texts.SoundFormatNotRead,
                             &texts.SoundFormatUnknown})
        *text = Language.Text(*text);
    for (const std::string& reason : SoundReaderReasons()) texts.SoundReasons[W(reason)] = Language.Text(W(reason));
    return texts;
}

void ShowMissingFile(const std::string& FileName) {
    const TLanguageFile language(GetLanguageFilePath());
    MessageBox(language.Text(u"File not found") + u":\n" + W(FileName), language.Text(u"Varnel Flickwright"),
               MB_OK | MB_ICONERROR);
}
