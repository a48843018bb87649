#include "navbar/lnfLookAndFeelPainters.h"
#include "navbar/nbThemeManager.h"

const TlnfWinXPLookAndFeelPainter& TlnfWinXPLookAndFeelPainter::Instance() {
    static const TlnfWinXPLookAndFeelPainter instance;
    return instance;
}

TColor TlnfWinXPLookAndFeelPainter::PaletteColor(int index) const {
    // Without a theme to ask, the base value (the theme's border colour when there is one).
    return index == 34 ? TColor(0x9D9DA1) : TlnfStandardLookAndFeelPainter::PaletteColor(index);
}

int32_t TlnfWinXPLookAndFeelPainter::MinThumbSize(bool vertical) const {
    return TlnfStandardLookAndFeelPainter::MinThumbSize(vertical);
}

namespace {
// Theme part and state of a scroll bar part: arrows 1, thumbs 2 (horizontal) and 3 (vertical),
// tracks 4 to 7 (horizontal/vertical, back/forward).
void ThemeScrollPart(bool horizontal, TlnfButtonState state, TlnfScrollPart part, int& themePart, int& themeState) {
    const int stateIndex = state == cbsDefault ? 1 : int(state);
    switch (part) {
        case sbpLineUp:
        case sbpLineDown: {
            themePart = 1;
            const int direction = horizontal ? (part == sbpLineUp ? 2 : 3) : (part == sbpLineUp ? 0 : 1);
            themeState = direction * 4 + stateIndex;
            break;
        }
        case sbpThumbnail:
            themePart = horizontal ? 2 : 3;
            themeState = stateIndex;
            break;
        default:
            themePart = horizontal ? (part == sbpPageUp ? 4 : 5) : (part == sbpPageUp ? 6 : 7);
            themeState = stateIndex;
            break;
    }
}
}  // namespace

void TlnfWinXPLookAndFeelPainter::PaintScrollPart(TlnfCanvas& c, bool horizontal, TlnfButtonState state,
                                                  TlnfScrollPart part, const TRect& r) const {
    const HTHEME theme = AcquireTheme(ThemedObjectKind::ScrollBar);
    if (theme == 0) {
        TlnfStandardLookAndFeelPainter::PaintScrollPart(c, horizontal, state, part, r);
        return;
    }
    if (RectIsEmpty(r) || part == sbpNone) return;
    int themePart = 0, themeState = 0;
    ThemeScrollPart(horizontal, state, part, themePart, themeState);
    DrawThemeBackground(theme, c.Handle(), themePart, themeState, r);
    // The thumb carries its gripper; a disabled thumb is drawn too.
    if (part == sbpThumbnail) DrawThemeBackground(theme, c.Handle(), horizontal ? 8 : 9, 0, r);
}

void TlnfWinXPLookAndFeelPainter::PaintToolButton(TlnfCanvas& c, const TRect& r, TlnfButtonState state) const {
    const HTHEME theme = AcquireTheme(ThemedObjectKind::ToolBar);
    if (theme == 0) {
        TlnfStandardLookAndFeelPainter::PaintToolButton(c, r, state);
        return;
    }
    // Tool button states: a normal button is drawn hot, a hot one hot-checked.
    static constexpr int kStates[5] = {1, 2, 5, 3, 4};
    DrawThemeBackground(theme, c.Handle(), 1, kStates[state], r);
}
