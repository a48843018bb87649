// What the view tests share: Qt without a display.

#include <cstdlib>

namespace {
// The tests need no display: Qt draws into memory.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}  // namespace

// Fontconfig, which Qt's font database starts, keeps a few allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
