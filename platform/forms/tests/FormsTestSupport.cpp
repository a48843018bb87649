#include "FormsTestSupport.h"

#include <cstdlib>

namespace {
// The tests need no display: Qt draws into memory.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}  // namespace

namespace formstest {

uint32_t PixelRGB(TCanvas& canvas, int x, int y) {
    COLORREF c = ColorToRGB(canvas.Pixels(x, y));
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace formstest

// Fontconfig, which Qt's font database starts, keeps a few allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
