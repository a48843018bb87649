// libFuzzer target for the SWF reader: every input takes the path SWFStreamReaderFuzzDrive.h
// describes (read with all tag parsers on, the XML form read back, renumbered, rebuilt and saved).
// The library's own exceptions are the expected outcome for bad input; anything else (another
// exception, a sanitizer report, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "swf/fuzz/SWFStreamReaderFuzzDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    try {
        swffuzz::ReadEverything(Data, Size);
    } catch (const Exception&) {
    }
    return 0;
}
