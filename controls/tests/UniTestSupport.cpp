// The Qt back end of the forms layer runs offscreen in these tests: no display is needed.
#include <cstdlib>

namespace {
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();
}
