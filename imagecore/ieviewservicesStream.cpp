// The checked stream write of ieviewservices.h, in an object of its own: the codecs call it, and
// a program that only reads and writes images must not link the view control (and the forms and
// their widget toolkit) with it.

#include "imagecore/ieviewservices.h"

void IEStreamWriteChecked(TStream& stream, bool& failed, const void* buffer, int64_t count) {
    if (count <= 0) return;
    try {
        if (stream.Write(buffer, count) != count) failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
}
