// The controls of these tests never need a display: Qt, when it starts, uses its offscreen platform.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }();
}  // namespace

// Fontconfig, which Qt's font database starts, keeps a few allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
