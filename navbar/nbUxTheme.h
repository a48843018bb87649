// Binding to the visual-styles engine. The engine is looked up at run time; on this platform there
// is none, so the library counts as not loaded and every themed path takes its fallback. A
// binding can be installed in its place (tests do), which makes the theme manager's caching and
// change handling run as they would over a real engine.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "graphics/GDI.h"

using HTHEME = uintptr_t;   // 0: not open
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = int32_t(0x80004005u);

// The entry points the library calls; an empty one counts as missing.
struct TnbUxThemeBinding {
    std::function<HTHEME(const std::u16string& classList)> OpenThemeData;
    std::function<HRESULT(HTHEME theme)> CloseThemeData;
    std::function<int()> IsThemeActive;
    std::function<HRESULT(std::u16string& fileName, std::u16string& colorName, std::u16string& sizeName)>
        GetCurrentThemeName;
    std::function<HRESULT(HTHEME theme, HDC dc, int part, int state, const TRect& rect)> DrawThemeBackground;
    std::function<HRESULT(HTHEME theme, int part, int state, int property, TColor& color)> GetThemeColor;
};

// True when a binding is loaded (never by itself on this platform).
bool IsThemeLibraryLoaded();
bool IsWinXPOrLater();
// Installs a binding as if the engine had been loaded at start-up (nullptr unloads it).
void LoadThemeLibrary(const TnbUxThemeBinding* binding, bool winXPOrLater = true);

HTHEME OpenThemeData(const std::u16string& classList);
HRESULT CloseThemeData(HTHEME theme);
// 0 when the entry point is missing.
int IsThemeActive();
HRESULT GetCurrentThemeName(std::u16string& fileName, std::u16string& colorName, std::u16string& sizeName);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const TRect& rect);
// A colour property of a part; color is left as it is unless S_OK is returned.
HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, TColor& color);
