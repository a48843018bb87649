// The Qt back end of the forms layer runs offscreen in these tests: no display is needed.
#include <cstdlib>

namespace {
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}

// When the widget set and the text engine both use fontconfig, its configuration is kept until
// the process ends on purpose (the widget set still reads it during its own shutdown); the leak
// checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
