// View settings and the interface-text table of the image library.
#include "imagecore/ieutilsUI.h"

#include "imagecore/ieutilsMessages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

// A function-local static, so the table exists even when code in another file's static
// initialisation reaches it first. Rows are indexed by TMsgLanguage, columns by message index.
std::array<std::array<std::string, IEMsgCount>, IEMsgLanguageCount>& Table() {
    static std::array<std::array<std::string, IEMsgCount>, IEMsgLanguageCount> table;
    return table;
}

// The table as the library's start-up leaves it: the built-in texts, filled on first use.
void EnsureStarted() {
    // The initializer of a function-local static runs once, even with concurrent first calls, so
    // the built-in texts are loaded a single time.
    static const bool started = (IEFillMessageTable(), true);
    (void)started;
}

bool ValidIndex(int32_t index) { return index >= 0 && index < IEMsgCount; }
bool ValidLanguage(TMsgLanguage language) { return int32_t(language) < IEMsgLanguageCount; }

std::string Lower(std::string text) {
    // The cast to unsigned char comes first because std::tolower is undefined for negative char
    // values, which UTF-8 bytes have.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void IEFillMessageTable() {
    // Rows msSystem and msUser are left alone, so they stay empty unless IESetMessage fills them.
    for (int32_t language = msEnglish; language <= msDanish; ++language) {
        const char* const* texts = IEBuiltInMessages(TMsgLanguage(language));
        for (int32_t index = 0; index < IEMsgCount; ++index) Table()[size_t(language)][size_t(index)] = texts[index];
    }
}

void IESetMessage(TMsgLanguage language, int32_t index, const std::string& text) {
    if (!ValidLanguage(language) || !ValidIndex(index)) return;
    // Filling must come first: run after the store, the first fill would overwrite a text set
    // before anything had been read.
    EnsureStarted();
    Table()[language][size_t(index)] = text;
}

TMsgLanguage IESystemLanguage() {
    std::string locale;
    // The first of these that is set and non-empty wins; with none, locale stays empty and the
    // result is English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // Drops the encoding and modifier, then lowercases: "pt_BR.UTF-8" becomes "pt_br", giving
    // language "pt" and country "br"; "C" becomes "c", which matches no entry.
    locale = Lower(locale.substr(0, locale.find_first_of(".@")));
    const std::string language = locale.substr(0, locale.find('_'));
    const std::string country = locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1);
    // Chinese is chosen by country: "zh_TW.UTF-8" gives msChineseTraditional and "zh_CN" gives
    // msChinese, while a bare "zh" or "zh_HK" gives English.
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
    // The system row is read without the English fallback below, so an empty text there comes back
    // empty.
    if (language == msSystem) return Table()[IESystemLanguage()][size_t(index)];
    const std::string& text = Table()[language][size_t(index)];
    return text.empty() ? Table()[msEnglish][size_t(index)] : text;
}

// ---------------------------------------------------------------------------------------------
// Scroll bars of a view's window

namespace {

// Calls change once for each bar that bar names.
template <typename TChange>
void ForEachBar(TWinControl* window, int bar, TChange change) {
    if (window == nullptr) return;
    // Horizontal is visited before vertical, so with SB_BOTH the value a caller reports comes from
    // the vertical bar.
    for (const int one : {SB_HORZ, SB_VERT}) {
        if (bar != SB_BOTH && bar != one) continue;
        TScrollBarInfo info = window->ScrollBar(one);
        change(info);
        window->SetScrollBar(one, info);
    }
}

// The last position the thumb can take: the range less the page, never below the range's start.
int LastPosition(const TScrollBarInfo& info) {
    // Example: Min 0, Max 99 and Page 10 give 99 - 9 = 90; Page 0 or 1 gives 99; a page larger
    // than the range gives Min.
    return std::max(info.Min, info.Max - std::max(info.Page - 1, 0));
}

void KeepPositionInRange(TScrollBarInfo& info) {
    info.Position = std::clamp(info.Position, info.Min, LastPosition(info));
}

}  // namespace

void IESetScrollRange(TWinControl* window, int bar, int minPos, int maxPos, bool, bool) {
    ForEachBar(window, bar, [&](TScrollBarInfo& info) {
        info.Min = minPos;
        info.Max = std::max(minPos, maxPos);
        KeepPositionInRange(info);
    });
}

int IESetScrollInfo(TWinControl* window, int bar, const TScrollInfo& change, bool, bool) {
    int position = 0;
    ForEachBar(window, bar, [&](TScrollBarInfo& info) {
        if (change.Mask & SIF_RANGE) {
            info.Min = change.Min;
            info.Max = std::max(change.Min, change.Max);
        }
        // The page is unsigned in TScrollInfo; capping it at INT32_MAX keeps the int conversion
        // from turning it negative.
        if (change.Mask & SIF_PAGE) info.Page = int(std::min<uint32_t>(change.Page, uint32_t(INT32_MAX)));
        if (change.Mask & SIF_POS) info.Position = change.Pos;
        KeepPositionInRange(info);
        // A bar with nothing to scroll is disabled when asked to stay, else it goes.
        if (change.Mask & (SIF_RANGE | SIF_PAGE)) {
            // Example: Min 0 and Max 99 with Page 100 leave nothing to scroll; with Page 50 there
            // is something to scroll.
            const bool nothingToScroll = info.Page > info.Max - info.Min;
            // With SIF_DISABLENOSCROLL, Enabled is set either way; without it, this path only ever
            // hides a bar and never shows it.
            if (change.Mask & SIF_DISABLENOSCROLL) info.Enabled = !nothingToScroll;
            else if (nothingToScroll) info.Visible = false;
        }
        position = info.Position;
    });
    return position;
}

int IESetScrollPos(TWinControl* window, int bar, int pos, bool, bool) {
    int previous = 0;
    ForEachBar(window, bar, [&](TScrollBarInfo& info) {
        previous = info.Position;
        info.Position = pos;
        KeepPositionInRange(info);
    });
    return previous;
}

bool IEEnableScrollBar(TWinControl* window, int bar, uint32_t arrows, bool) {
    ForEachBar(window, bar, [&](TScrollBarInfo& info) { info.Enabled = arrows != ESB_DISABLE_BOTH; });
    return window != nullptr;
}

bool IEShowScrollBar(TWinControl* window, int bar, bool show, bool) {
    ForEachBar(window, bar, [&](TScrollBarInfo& info) { info.Visible = show; });
    return window != nullptr;
}

void IESetScrollPage(TWinControl* window, int bar, int page, bool redraw, bool flat) {
    TScrollInfo info;
    info.Mask = SIF_PAGE;
    info.Page = uint32_t(std::max(page, 0));
    IESetScrollInfo(window, bar, info, redraw, flat);
}
