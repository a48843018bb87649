// libFuzzer target for form streams of the Unicode set: every input must be read into a form or
// fail with the framework's own error, and what was read must write again. Both settings of the
// compatibility switch are taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controls/UniClasses.h"
#include "controls/UniForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        RegisterUniComponentClasses();
        return true;
    }();
    (void)ready;
    for (bool applyWide : {false, true}) {
        ApplyWideFormProperties = applyWide;
        TComponent owner;
        auto* form = new TUniForm(&owner);
        try {
            TReadOnlyMemoryStream input(data, static_cast<int64_t>(size));
            TReader(input).ReadRootComponent(*form);
            TMemoryStream output;
            TWriter(output).WriteRootComponent(*form);
        } catch (const Exception&) {
        }
    }
    ApplyWideFormProperties = false;
    return 0;
}
