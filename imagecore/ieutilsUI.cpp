// View settings and the interface-text table of the image library.
#include "imagecore/ieutilsUI.h"

#include "imagecore/ieutilsMessages.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace {

std::array<std::array<std::string, IEMsgCount>, IEMsgLanguageCount>& Table() {
    static std::array<std::array<std::string, IEMsgCount>, IEMsgLanguageCount> table;
    return table;
}

// The table as the library's start-up leaves it: the built-in texts, filled on first use.
void EnsureStarted() {
    static const bool started = (IEFillMessageTable(), true);
    (void)started;
}

bool ValidIndex(int32_t index) { return index >= 0 && index < IEMsgCount; }
bool ValidLanguage(TMsgLanguage language) { return int32_t(language) < IEMsgLanguageCount; }

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void IEFillMessageTable() {
    for (int32_t language = msEnglish; language <= msDanish; ++language) {
        const char* const* texts = IEBuiltInMessages(TMsgLanguage(language));
        for (int32_t index = 0; index < IEMsgCount; ++index) Table()[size_t(language)][size_t(index)] = texts[index];
    }
}

void IESetMessage(TMsgLanguage language, int32_t index, const std::string& text) {
    if (!ValidLanguage(language) || !ValidIndex(index)) return;
    EnsureStarted();
    Table()[language][size_t(index)] = text;
}

TMsgLanguage IESystemLanguage() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    locale = Lower(locale.substr(0, locale.find_first_of(".@")));
    const std::string language = locale.substr(0, locale.find('_'));
    const std::string country = locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1);
    if (language == "zh") {
        if (country == "tw") return msChineseTraditional;
        if (country == "cn") return msChinese;
        return msEnglish;
    }
    static const struct {
        const char* code;
        TMsgLanguage language;
    } kLanguages[] = {{"cs", msCzech},   {"da", msDanish},     {"de", msGerman},  {"el", msGreek},
                      {"en", msEnglish}, {"es", msSpanish},    {"fi", msFinnish}, {"fr", msFrench},
                      {"it", msItalian}, {"ja", msJapanese},   {"nl", msDutch},   {"pl", msPolish},
                      {"pt", msPortuguese}, {"ru", msRussian}, {"sv", msSwedish}, {"fa", msFarsi}};
    for (const auto& entry : kLanguages)
        if (language == entry.code) return entry.language;
    return msEnglish;
}

std::string IEGetMessage(int32_t index, TMsgLanguage language) {
    if (!ValidIndex(index) || !ValidLanguage(language)) return {};
    EnsureStarted();
    if (language == msSystem) return Table()[IESystemLanguage()][size_t(index)];
    const std::string& text = Table()[language][size_t(index)];
    return text.empty() ? Table()[msEnglish][size_t(index)] : text;
}
