// Text of the controls, drawn and measured through the canvas's text engine.
#include "forms/StdCtrls.h"

// Returns 0 when the canvas has no text handle. The brush sets the background mode and color for
// this call only; a DT_CALCRECT measurement skips Changing and Changed, so it notifies nothing.
int DrawControlText(TCanvas& canvas, const WideString& text, TRect& rect, uint32_t flags) {
    HDC dc = canvas.TextHandle();
    if (!dc) return 0;
    bool clear = canvas.Brush().Style() == TBrushStyle::bsClear;
    int oldMode = SetBkMode(dc, clear ? TRANSPARENT : OPAQUE);
    COLORREF oldColor = SetBkColor(dc, ColorToRGB(canvas.Brush().Color()));
    if (!(flags & DT_CALCRECT)) canvas.Changing();
    int height = DrawText(dc, std::u16string_view(text), rect, flags);
    if (!(flags & DT_CALCRECT)) canvas.Changed();
    SetBkColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return height;
}
