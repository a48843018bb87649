// The window system behind the forms, reached through weak references: the Qt back end
// (QtWidgetSet.cpp and the files it uses) is linked into a program only when the program asks for
// it (forms/CMakeLists.txt, FW_NO_WINDOW_SYSTEM), so that a tool that only reads and writes images
// does not load Qt and its dependencies at every start.

#include <cstdio>
#include <cstdlib>

#include "forms/Menus.h"
#include "forms/WidgetSet.h"

[[gnu::weak]] TWidgetSet& QtBackEndWidgetSet();
[[gnu::weak]] void QtBackEndSetWidgetSet(std::unique_ptr<TWidgetSet> widgetSet);
[[gnu::weak]] void QtBackEndShowPopupMenu(TPopupMenu& menu, int x, int y);

// A program built without the window system that still reaches for it stops with a clear message.
[[noreturn]] void NoWindowSystem(const char* what) {
    std::fprintf(stderr, "This program was built without the window system, which %s need.\n", what);
    std::abort();
}

TWidgetSet& WidgetSet() {
    if (&QtBackEndWidgetSet == nullptr) NoWindowSystem("windows and controls");
    return QtBackEndWidgetSet();
}

void SetWidgetSet(std::unique_ptr<TWidgetSet> widgetSet) {
    if (&QtBackEndSetWidgetSet == nullptr) NoWindowSystem("windows and controls");
    QtBackEndSetWidgetSet(std::move(widgetSet));
}

void ShowPopupMenu(TPopupMenu& menu, int x, int y) {
    if (&QtBackEndShowPopupMenu == nullptr) NoWindowSystem("menus");
    QtBackEndShowPopupMenu(menu, x, y);
}
