#include "FormsTestSupport.h"

#include <cstdlib>

namespace {
// The tests need no display: Qt draws into memory.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}  // namespace

namespace formstest {

uint32_t RGBOf(TColor color) {
    COLORREF c = ColorToRGB(color);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

uint32_t PixelRGB(TCanvas& canvas, int x, int y) { return RGBOf(canvas.Pixels(x, y)); }

void Snapshot(TControl& control, TBitmap& into) {
    into.SetPixelFormat(TPixelFormat::pf24bit);
    into.SetSize(control.Width(), control.Height());
    control.PaintTo(into.Canvas(), 0, 0);
}

}  // namespace formstest

// Fontconfig, which Qt's font database starts, keeps a few allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
