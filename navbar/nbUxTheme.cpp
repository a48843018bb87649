/*
 * Holds the installed binding in a process-wide optional and forwards each engine call to its
 * entry point. Each call answers 0 or E_FAIL when no binding is loaded or the entry point is
 * empty.
 */
#include "navbar/nbUxTheme.h"

#include <optional>

namespace {
struct ThemeLibrary {
    std::optional<TnbUxThemeBinding> binding;
    bool winXPOrLater = false;
};
ThemeLibrary& Library() {
    static ThemeLibrary library;
    return library;
}
}  // namespace

void ThemeManagerLibraryChanged();   // nbThemeManager: builds or drops its receiver and list

bool IsThemeLibraryLoaded() { return Library().binding.has_value(); }
bool IsWinXPOrLater() { return Library().winXPOrLater; }

void LoadThemeLibrary(const TnbUxThemeBinding* binding, bool winXPOrLater) {
    // A binding with winXPOrLater false counts as none, and both the flag and the binding are
    // cleared. ThemeManagerLibraryChanged runs only after the binding is stored, because it asks
    // IsThemeLibraryLoaded and IsThemeActive of the new one.
    Library().winXPOrLater = binding && winXPOrLater;
    if (binding && winXPOrLater) Library().binding = *binding;
    else Library().binding.reset();
    ThemeManagerLibraryChanged();
}

// A result of 0 means failure to the theme manager, which then clears its cached class list for
// that kind.
HTHEME OpenThemeData(const std::u16string& classList) {
    auto& b = Library().binding;
    return b && b->OpenThemeData ? b->OpenThemeData(classList) : 0;
}
HRESULT CloseThemeData(HTHEME theme) {
    auto& b = Library().binding;
    return b && b->CloseThemeData ? b->CloseThemeData(theme) : E_FAIL;
}
int IsThemeActive() {
    auto& b = Library().binding;
    return b && b->IsThemeActive ? b->IsThemeActive() : 0;
}
HRESULT GetCurrentThemeName(std::u16string& fileName, std::u16string& colorName, std::u16string& sizeName) {
    auto& b = Library().binding;
    return b && b->GetCurrentThemeName ? b->GetCurrentThemeName(fileName, colorName, sizeName) : E_FAIL;
}
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const TRect& rect) {
    auto& b = Library().binding;
    return b && b->DrawThemeBackground ? b->DrawThemeBackground(theme, dc, part, state, rect) : E_FAIL;
}
HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, TColor& color) {
    auto& b = Library().binding;
    return b && b->GetThemeColor ? b->GetThemeColor(theme, part, state, property, color) : E_FAIL;
}
