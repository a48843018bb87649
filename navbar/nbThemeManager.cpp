/*
 * Keeps at most one open theme handle per ThemedObjectKind: AcquireTheme opens it on first use and
 * returns the same handle until another class list is asked for, until ReleaseTheme closes it, or
 * until ThemeChanged closes them all. ThemeManagerLibraryChanged runs from nbUxTheme whenever a
 * binding is installed or removed. It empties the cache, rereads the active flag, and creates or
 * drops the listener list. Listeners join that list in their constructor and leave it in their
 * destructor.
 */
#include "navbar/nbThemeManager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "forms/Forms.h"

namespace {

// Indexed by size_t(kind), so its order must follow ThemedObjectKind: entry 0 is Button and entry
// 24 is Window.
const char16_t* const kDefaultClassLists[kThemedObjectKindCount] = {
    u"Button", u"Clock", u"ComboBox", u"Edit", u"ExplorerBar", u"Header", u"ListBox", u"ListView", u"Menu",
    u"Page", u"Progress", u"Rebar", u"ScrollBar", u"Spin", u"StartPanel", u"Status", u"Tab", u"TaskBand",
    u"TaskBar", u"ToolBar", u"ToolTip", u"TrackBar", u"TrayNotify", u"TreeView", u"Window"};

// classList is the list the handle was opened with. ReleaseAllThemes keeps it, so the next
// AcquireTheme without a list reopens the same one.
struct TnbThemeData {
    HTHEME theme = 0;
    std::u16string classList;
};

struct ThemeManager {
    std::array<TnbThemeData, kThemedObjectKindCount> cache;
    bool themesActive = false;
    // The listener list exists only while the library is loaded.
    std::unique_ptr<std::vector<TnbThemeChangedNotificator*>> listeners;
};

ThemeManager& Manager() {
    static ThemeManager manager;
    return manager;
}

// Folds only a to z. AcquireTheme compares class lists through it, so "button" matches a handle
// opened with "Button".
std::u16string UpperAscii(const std::u16string& text) {
    std::u16string result = text;
    for (char16_t& c : result)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return result;
}

}  // namespace

// Called by the binding when a library is loaded or unloaded: the start-up and end steps.
void ThemeManagerLibraryChanged() {
    ThemeManager& m = Manager();
    // Every cached handle and class list is forgotten, so the next AcquireTheme opens afresh under
    // the new binding.
    for (auto& data : m.cache) data = {};
    if (IsThemeLibraryLoaded()) {
        m.themesActive = IsThemeActive() != 0;
        // An existing list is kept, so listeners that joined under an earlier binding stay
        // registered.
        if (!m.listeners) m.listeners = std::make_unique<std::vector<TnbThemeChangedNotificator*>>();
    } else {
        m.themesActive = false;
        m.listeners.reset();
    }
}

bool ThemesActive() { return Manager().themesActive; }

bool StylesAvailableFor(std::initializer_list<ThemedObjectKind> kinds) {
    if (!Manager().themesActive || !IsThemeLibraryLoaded()) return false;
    std::vector<ThemedObjectKind> sorted(kinds);
    std::sort(sorted.begin(), sorted.end());
    for (ThemedObjectKind kind : sorted)
        if (AcquireTheme(kind) == 0) return false;
    return true;
}

bool StylesAvailable(ThemedObjectKind kind) {
    return Manager().themesActive && IsThemeLibraryLoaded() && AcquireTheme(kind) != 0;
}

HTHEME AcquireTheme(ThemedObjectKind kind, const std::u16string& classList) {
    if (!StylesAvailableFor()) return 0;
    TnbThemeData& data = Manager().cache[size_t(kind)];
    if (data.theme != 0) {
        if (classList.empty() || UpperAscii(classList) == UpperAscii(data.classList)) return data.theme;
        CloseThemeData(data.theme);
        data.theme = 0;
    }
    // Picks the caller's list, else the one last opened for this kind, else the kind's default. A
    // failed open clears the cached list, so the next request without a list falls back to the
    // default.
    std::u16string toOpen = !classList.empty()       ? classList
                            : !data.classList.empty() ? data.classList
                                                      : std::u16string(kDefaultClassLists[size_t(kind)]);
    data.theme = OpenThemeData(toOpen);
    data.classList = data.theme != 0 ? toOpen : std::u16string();
    return data.theme;
}

HRESULT ReleaseTheme(ThemedObjectKind kind) {
    if (!StylesAvailableFor()) return S_FALSE;
    TnbThemeData& data = Manager().cache[size_t(kind)];
    if (data.theme == 0) return S_OK;
    HRESULT result = CloseThemeData(data.theme);
    data = {};
    return result;
}

void ReleaseAllThemes() {
    for (auto& data : Manager().cache)
        if (data.theme != 0) {
            CloseThemeData(data.theme);
            data.theme = 0;
        }
}

void ThemeChanged() {
    ThemeManager& m = Manager();
    if (!m.listeners) return;   // no receiver window without the library
    try {
        // Handles are closed before the flag is reread, so listeners that acquire again get
        // handles of the new theme.
        ReleaseAllThemes();
        m.themesActive = IsThemeActive() != 0;
        // A copy, so that a listener may free itself or another while it is called.
        std::vector<TnbThemeChangedNotificator*> listeners = *m.listeners;
        for (TnbThemeChangedNotificator* listener : listeners) {
            auto& live = *m.listeners;
            // A listener freed by an earlier one is no longer in the live list and is skipped. One
            // created during the loop is not in the copy and waits for the next change.
            if (std::find(live.begin(), live.end(), listener) == live.end()) continue;
            if (listener->OnThemeSwitch) listener->OnThemeSwitch();
        }
    } catch (const std::exception& e) {
        Application().HandleException(nullptr, e);
    }
}

TnbThemeChangedNotificator::TnbThemeChangedNotificator() {
    if (Manager().listeners) Manager().listeners->push_back(this);
}

TnbThemeChangedNotificator::~TnbThemeChangedNotificator() {
    if (auto& list = Manager().listeners) list->erase(std::remove(list->begin(), list->end(), this), list->end());
}
