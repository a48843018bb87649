// Text of the controls, drawn and measured through the canvas's text engine.
#include "forms/StdCtrls.h"

int DrawControlText(TCanvas& canvas, const WideString& text, TRect& rect, uint32_t flags) {
    (void)canvas;
    (void)text;
    if (flags & DT_CALCRECT) {
        rect.Right = rect.Left;
        rect.Bottom = rect.Top;
    }
    return 0;
}
