// libFuzzer target for the image I/O component's loads from a stream: every input is identified
// by its content and loaded with the codec found, then read again header-only. Bad data must end
// in the abort flag or in the library's own exception; anything else (another exception, a
// sanitizer report, a hang, an allocation far beyond the input) is a finding.
#include <cstddef>
#include <cstdint>

#include "imageio/vuridarioFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
    TVuridArIO io;
    try {
        stream.SetPosition(0);
        io.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    try {
        stream.SetPosition(0);
        io.ParamsFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
