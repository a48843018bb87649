// libFuzzer target for the SWF reader: every input is read as a file with all tag parsers on,
// rebuilt and saved. The library's own exceptions are the expected outcome for bad input;
// anything else (another exception, a sanitizer report, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "rtl/Classes.h"
#include "swf/SWFStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0) in.WriteBuffer(Data, int64_t(Size));
    in.SetPosition(0);
    try {
        TSWFStreamReader reader(in);
        reader.ParseTags(true, true);
        reader.RenumberCharacterIds(100);
        reader.MoveResource(0, 1, -1);
        reader.MakeData();
        TMemoryStream out;
        reader.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
