// Back ends of the standard controls: native Qt widgets whose state the controls keep.
#include "forms/QtBackend.h"

namespace qtbackend {

void RegisterStandardControls() {}

}  // namespace qtbackend
