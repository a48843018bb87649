// One open theme handle per kind of themed control, opened lazily and dropped when the system
// theme changes; listeners hear of theme changes in creation order.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include "navbar/nbUxTheme.h"
#include "rtl/Classes.h"

enum class ThemedObjectKind {
    Button, Clock, ComboBox, Edit, ExplorerBar, Header, ListBox, ListView, Menu, Page, Progress, Rebar,
    ScrollBar, Spin, StartPanel, Status, Tab, TaskBand, TaskBar, ToolBar, ToolTip, TrackBar, TrayNotify,
    TreeView, Window
};
constexpr int kThemedObjectKindCount = 25;

bool StylesAvailable(ThemedObjectKind kind);
// With no kinds: themes active and the library loaded; otherwise every kind must open too.
bool StylesAvailableFor(std::initializer_list<ThemedObjectKind> kinds = {});
// A theme handle or 0; an empty class list means the cached or the kind's default one.
HTHEME AcquireTheme(ThemedObjectKind kind, const std::u16string& classList = u"");
HRESULT ReleaseTheme(ThemedObjectKind kind);
void ReleaseAllThemes();
// Whether the user runs a visual style, as read at start-up and after each theme change.
bool ThemesActive();
// What the hidden receiver window does on a theme change message.
void ThemeChanged();

// A theme-change listener: it is in the list from creation to destruction (while the library is
// loaded), and OnThemeSwitch is called on every theme change.
class TnbThemeChangedNotificator : public TObject {
public:
    TnbThemeChangedNotificator();
    ~TnbThemeChangedNotificator() override;
    TnbThemeChangedNotificator(const TnbThemeChangedNotificator&) = delete;
    TnbThemeChangedNotificator& operator=(const TnbThemeChangedNotificator&) = delete;
    std::function<void()> OnThemeSwitch;
};
